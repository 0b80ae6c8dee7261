// The console commands: the game position shown, probed and tested at a terminal.
#pragma once

#include "report.h"

// 1 when word was a console command and has been carried out.
int ParseCommand(const char* word);
// The console's lines of the searches it starts (until xboard or uci): the
// search's own line after the depth, score, time and nodes.
extern const SearchReporter console_reporter;
