// The engine service both front ends use: the game position held while no search runs, the tables' size and contents, a new game, the end of the run.
#pragma once

#include <string>

#include "globals.h"

// Takes the game position and the search's state (parse_cmd_sem) for a
// command: a ponder search is stopped, and so is every one that starts
// while this waits (a search queued by go or a move may take the position
// first, play and ponder again); any other search is waited for. Waits on
// the search thread's announcements, never by looking again and again.
void AcquireGamePosition();
// Takes them only when no search holds them now.
bool TryAcquireGamePosition();
void ReleaseGamePosition();

// Table changes asked for while a search may use the tables: a size in MiB
// (more than the most the engine takes gives the most) and a clear. They are
// made by MakeTablesAskedFor, which the front end calls once no search runs.
void AskForTables(int mb);
void AskForClearTables();
bool TablesAskedFor();
// The size asked for and not made yet, in MiB; -1 when none waits.
int TablesMbAskedFor();
// Makes the changes asked for; the caller holds the game position. A size
// that cannot be had leaves the old one, with refusal(asked MiB, kept MiB)
// printed with flag.
void MakeTablesAskedFor(int flag, std::string (*refusal)(int asked_mb, int kept_mb));

// The game from the start position, with a history of its own. The caller
// holds the game position or parse_move_sem.
void StartNewGamePosition();

// Ends the run: the running search is stopped, the log closed and the
// tables freed when the search thread is idle.
[[noreturn]] void QuitEngine();
