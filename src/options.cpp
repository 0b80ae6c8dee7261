// The command-line options, read in order; a batch job among them runs at once.
#include "options.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "annotate.h"
#include "book.h"
#include "globals.h"
#include "hash.h"
#include "init.h"
#include "output.h"
#include "suites.h"
#include "time.h"
#include "utils.h"

namespace {

// A batch job on a file, announced and closed as every one is; a job that
// failed ends the program with status 1. Returns 1: the program is to end.
int RunBatchJob(const char* what, const char* file, int (*job)(const char*)) {
  PrintF(PRINT_NOT_TO_GUI, "processing %s %s  ...\n\n", what, file);
  const int failed = job(file);
  Print(PRINT_NOT_TO_GUI, "execution complete, terminating process...\n");
  if (failed) {
    Cleanup();
    ExitProgram(1);
  }
  return 1;
}

// What an annotate= job does, as the options before it set it.
AnnotateSettings annotate_settings;

int Annotate(const char* file) { return AnnotateGames(file, annotate_settings); }

// An option value the job cannot run with ends the program with status 1.
[[noreturn]] void RefuseOption(const char* option, const char* why) {
  PrintF(PRINT_NOT_TO_GUI, "%s: %s\n", option, why);
  Cleanup();
  ExitProgram(1);
}

}  // namespace

int ParseCommandLineOptions(int argc, char** argv) {
  for (int i = 0; i < argc; i++) {
    // The name is split off a copy; the value is used in place, whole.
    const char* eq = std::strchr(argv[i], '=');
    std::string name = eq ? std::string(argv[i], eq - argv[i]) : std::string(argv[i]);
    const char* arg = name.c_str();
    const char* value = eq ? eq + 1 : nullptr;
    if (!std::strcmp(arg, "noponder") && !value) {
      SetFlag(pondering_ok, 0);
    } else if (!std::strcmp(arg, "hash") && value) {
      int mb = ParseLeadingInt(value);
      if (mb >= 0 && mb <= MAX_HASH_MB)
        hash_size = mb << 20;
      else
        PrintF(PRINT_NOT_TO_GUI, "hash=%d is outside 0 to %d (MiB); the size stays %d MiB\n", mb, MAX_HASH_MB,
               hash_size >> 20);
    } else if (!std::strcmp(arg, "threads") && value) {
      const int n = ParseLeadingInt(value), cores = MachineCores();
      if (n >= 1 && n <= cores)
        SetFlag(search_threads, n);
      else
        PrintF(PRINT_NOT_TO_GUI, "threads=%d is outside 1 to %d; the search keeps %d\n", n, cores,
               Relaxed(search_threads));
    } else if (!std::strcmp(arg, "time") && value) {
      SetFlag(time_control[TC_FIXED_MS], ClampToInt(ParseLeadingInt(value) * 1000LL));
      // An annotation takes fractions of a second too.
      const int ms = ParseSeconds(value);
      annotate_settings.move_ms = ms >= 0 ? ms : Relaxed(time_control[TC_FIXED_MS]);
    } else if (!std::strcmp(arg, "depth") && value) {
      const int depth = ParseLeadingInt(value);
      if (depth < 1 || depth > DEFAULT_MAX_DEPTH) RefuseOption(argv[i], "the depth is 1 to 50");
      annotate_settings.depth = depth;
    } else if (!std::strcmp(arg, "games") && value) {
      if (!ParseGameRange(value, &annotate_settings.first_game, &annotate_settings.last_game))
        RefuseOption(argv[i], "a range of games is A-B, A- or A, from 1");
    } else if (!std::strcmp(arg, "annotated") && value) {
      if (!*value) RefuseOption(argv[i], "the file needs a name");
      annotate_settings.out = value;
    } else if (!std::strcmp(arg, "annotate") && value) {
      // threads= gives the number of games annotated at once; each search has one thread.
      annotate_settings.workers = Relaxed(search_threads);
      SetFlag(search_threads, 1);
      return RunBatchJob("pgn file", value, Annotate);
    } else if (!std::strcmp(arg, "pgntobook") && value) {
      return RunBatchJob("pgn file", value, ProcessPGN);
    } else if (!std::strcmp(arg, "ts") && value) {
      return RunBatchJob("test suite", value, ProcessTestSuite);
    } else if (!std::strcmp(arg, "bench")) {
      int depth = value ? ParseLeadingInt(value) : BENCH_DEPTH;
      if (!InitHashTable()) ExitProgram(1);
      Bench(depth >= 1 ? depth : BENCH_DEPTH);
      return 1;
    }
  }
  return 0;
}
