// The engine service: holding the game position without polling, the tables asked for, a new game and the end of the run.
#include "engine.h"

#include "game.h"
#include "hash.h"
#include "init.h"
#include "output.h"
#include "position.h"
#include "think.h"

namespace {

int tables_mb_asked = -1;
bool clear_asked = false;

// The search thread lets the position go, or starts a ponder search that
// has not been told to stop yet.
bool PositionFreeOrPondering() { return !Relaxed(search_busy) || (Relaxed(analysis_mode) && !Relaxed(abort_search)); }

}  // namespace

void AcquireGamePosition() {
  for (;;) {
    if (Relaxed(analysis_mode)) SetFlag(abort_search, 1);
    if (parse_cmd_sem.try_acquire()) return;
    WaitForChange(PositionFreeOrPondering);
  }
}

bool TryAcquireGamePosition() { return parse_cmd_sem.try_acquire(); }

void ReleaseGamePosition() { parse_cmd_sem.release(); }

void AskForTables(int mb) { tables_mb_asked = mb > MAX_HASH_MB ? MAX_HASH_MB : mb; }

void AskForClearTables() { clear_asked = true; }

bool TablesAskedFor() { return tables_mb_asked >= 0 || clear_asked; }

int TablesMbAskedFor() { return tables_mb_asked; }

void MakeTablesAskedFor(int flag, std::string (*refusal)(int asked_mb, int kept_mb)) {
  const int mb = tables_mb_asked;
  tables_mb_asked = -1;
  if (mb >= 0) ResizeHashTables(mb, flag, refusal(mb, hash_size >> 20).c_str());
  if (clear_asked) ClearHash();
  clear_asked = false;
}

void StartNewGamePosition() {
  SetPosition(&gp, START_FEN);
  StartGameHistory();
}

void QuitEngine() {
  SetFlag(abort_search, 1);
  Print(PRINT_NOT_TO_GUI, "bye...\n");
  Cleanup();
  ExitProgram(0);
}
