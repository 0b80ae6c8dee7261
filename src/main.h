// Program entry, command-line options, the command loop and shutdown.
#pragma once

// Returns 1 when a batch job ran and the program is to end.
int ParseCommandLineOptions(int argc, char** argv);
// Closes the log and frees the transposition tables.
void Cleanup();
// Flushes standard output and ends the process without waiting for the search thread.
[[noreturn]] void ExitProgram(int status);
