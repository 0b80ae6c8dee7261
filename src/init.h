// The start-up sequence (log file, book file, tables, keys, start position, search thread) and its undoing at the end.
#pragma once

#include <cstdio>

// Creates the first free logfile.00 .. logfile.99 (logfile.00 again when all
// exist); when none can be created, says why on standard error and returns
// nullptr: the run goes on without a log.
FILE* InitLogFile();
// Fills bm_mask, the tables, the piece values and the keys, in that order.
void InitBoardTables();
void Initialize();
// Closes the log and frees the transposition tables.
void Cleanup();
