// The UCI front end: a session whose first command is uci, read a line at a time.
#pragma once

// Answers the uci just read, then speaks UCI until quit or the end of input,
// which end the program.
[[noreturn]] void UciLoop();
