// The console commands: the game position shown, probed and tested at a terminal.
#pragma once

// 1 when word was a console command and has been carried out.
int ParseCommand(const char* word);
