// Start-up in its fixed order, and the clean-up before a normal exit; nothing here runs before main calls it.
#include "init.h"

#include <thread>

#include "bitmaps.h"
#include "globals.h"
#include "hash.h"
#include "output.h"
#include "position.h"
#include "think.h"

FILE* InitLogFile() {
  char name[32];
  int chosen = 0;
  for (int n = 0; n < 100; n++) {
    std::snprintf(name, sizeof name, "logfile.%02d", n);
    FILE* probe = std::fopen(name, "r");
    if (!probe) {
      chosen = n;
      break;
    }
    std::fclose(probe);
  }
  std::snprintf(name, sizeof name, "logfile.%02d", chosen);
  FILE* f = std::fopen(name, "w");
  if (!f) {
    std::printf("*** couldn't open log_file: %s\n", name);
    ExitProgram(1);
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
  std::setvbuf(stdin, nullptr, _IONBF, 0);
  log_file = InitLogFile();
  book_file = std::fopen(BOOK_NAME, "r+b");
  if (!book_file) PrintF(0, "opening book %s NOT found.\n", BOOK_NAME);
  InitBoardTables();
  mptr[0] = move_stack;
  SetPosition(&gp, START_FEN);
  std::thread(Think).detach();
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
