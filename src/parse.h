// Readers of outside input: the XBoard protocol commands and the console commands.
#pragma once

#include <cstdint>

#include "globals.h"
#include "report.h"

// 1 when word was a protocol command and has been handled, arguments included.
int ParseXBoardCommand(const char* word);
// 1 when word was a console command and has been carried out.
int ParseCommand(const char* word);

// The console's lines of the searches it starts (until xboard or uci).
extern const SearchReporter console_reporter;
// On a chess server, the book's choice for the audience (report.h's book_move).
void IcsBookMove(Position* pos, int move, uint32_t count, uint64_t total);

constexpr int ICS_IDLE_MS = 600000;
// Tells the server the game is idle when no input came for ICS_IDLE_MS.
void IcsIdleCheck();
// Runs the idle check every 600 ms, for ever.
void ICSThread();
