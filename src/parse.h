// Readers of outside input: move text, the XBoard protocol commands and the console commands.
#pragma once

#include "globals.h"

// The move word of the one legal move of pos that text denotes, else 0.
int ParseMove(const char* text, Position* pos);
// 1 when word was a protocol command and has been handled, arguments included.
int ParseXBoardCommand(const char* word);
// 1 when word was a console command and has been carried out.
int ParseCommand(const char* word);
