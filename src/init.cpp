// Start-up in its fixed order, and the clean-up before a normal exit; nothing here runs before main calls it.
#include "init.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bitmaps.h"
#include "book.h"
#include "globals.h"
#include "hash.h"
#include "output.h"
#include "platform.h"
#include "position.h"
#include "think.h"

namespace {

constexpr int LOG_NUMBERS = 100;

void LogName(char* name, int size, int n) { std::snprintf(name, size, "logfile.%02d", n); }

}  // namespace

FILE* InitLogFile() {
  char name[32];
  // Created exclusively, so that programs started together in one folder
  // never share a log: a number taken meanwhile, or any name already there
  // (a link, even a dangling one, is not followed), moves on to the next.
  int fd = -1;
  for (int n = 0; n < LOG_NUMBERS && fd < 0; n++) {
    LogName(name, sizeof name, n);
    fd = CreateExclusively(name);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0 && errno == EEXIST) {
    LogName(name, sizeof name, 0);
    fd = CreateTruncated(name);
  }
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "w");
  if (!f) {
    const int error = errno;
    if (fd >= 0) close(fd);
    // A GUI may start the engine in a folder it may not write: it plays on
    // without a log, and the reason goes to standard error, where no GUI
    // takes it for a reply.
    std::fprintf(stderr, "couldn't create a log file (%s: %s): running without a log\n", name, std::strerror(error));
  }
  return f;
}

void InitBoardTables() {
  for (int sq = 0; sq < 64; sq++) bm_mask[sq] = 1ULL << sq;
  InitTables();
  InitPieceValues();
  InitZobristKeys();
}

void Initialize() {
  log_file = InitLogFile();
  book_file = OpenBookFile();
  if (!book_file) PrintF(PRINT_ALL, "opening book %s NOT found.\n", BOOK_NAME);
  InitBoardTables();
  mptr[0] = move_stack;
  SetPosition(&gp, START_FEN);
  game_undo = undo;
  if (!StartThread([](int) { Think(); }, 0)) {
    Print(PRINT_ALL, "*** couldn't start the search thread: the system starts no more threads\n");
    ExitProgram(1);
  }
}

void Cleanup() {
  PrintStdout("cleaning up...\n");
  // A search still running may print and probe the tables: only when the
  // search thread is idle (and so kept idle) do the log and the tables go.
  // The process ends right after either way.
  if (!parse_cmd_sem.try_acquire()) return;
  CloseLogFile();
  FreeHashTables();
}
