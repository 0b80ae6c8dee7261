// The XBoard protocol, the commands only a GUI sends, the user moves, and the command table shared with the console.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine.h"
#include "globals.h"
#include "utils.h"

// A command word and the handler that carries it out, reading its own arguments.
struct Command {
  const char* word;
  void (*handler)();
};

// Carries out word when table has it: 1 then, else 0. hold_position: the
// handler runs only while no search holds the game position (a ponder search
// is stopped first).
template <size_t Count>
int Dispatch(const Command (&table)[Count], const char* word, bool hold_position) {
  const Command* c = FindCommand(table, word);
  if (!c) return 0;
  if (hold_position) AcquireGamePosition();
  c->handler();
  if (hold_position) ReleaseGamePosition();
  return 1;
}

// 1 when word was a protocol command and has been handled, arguments included.
int ParseXBoardCommand(const char* word);

// On a chess server, the book's choice for the audience (report.h's book_move).
void IcsBookMove(Position* pos, int move, uint32_t count, uint64_t total);

constexpr int ICS_IDLE_MS = 600000;
// Tells the server the game is idle when no input came for ICS_IDLE_MS.
void IcsIdleCheck();
// Runs the idle check every 600 ms, for ever.
void ICSThread();
