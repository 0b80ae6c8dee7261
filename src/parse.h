// Readers of outside input: the XBoard protocol commands and the console commands.
#pragma once

#include "globals.h"

// 1 when word was a protocol command and has been handled, arguments included.
int ParseXBoardCommand(const char* word);
// 1 when word was a console command and has been carried out.
int ParseCommand(const char* word);
