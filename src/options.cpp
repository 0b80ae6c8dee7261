// The command-line options, read in order; a batch job among them runs at once.
#include "options.h"

#include <cstdint>
#include <cstring>
#include <string>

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
