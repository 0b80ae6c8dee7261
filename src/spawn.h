// Running copies of this program as worker processes, each with its own arguments.
#pragma once

#include <string>
#include <vector>

// Starts this program once for each argument list (the program's name comes
// first by itself), with standard output and error discarded (the caller
// speaks for them; no progress lines of theirs cross its own), and waits for them all.
// Fills statuses with each one's exit status (-1 for one that could not be
// started or did not exit by itself) and returns true; false when the
// platform runs no workers, and nothing was started.
bool RunWorkers(const std::vector<std::vector<std::string>>& arguments, std::vector<int>* statuses);
