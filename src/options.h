// The command-line options, read by main before the command loop.
#pragma once

// Returns 1 when a batch job ran and the program is to end.
int ParseCommandLineOptions(int argc, char** argv);
