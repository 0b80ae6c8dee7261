// The single output path (standard output and log), the program's exit, and the move and line writers.
#pragma once

// Declared, not included: printing and exiting are used from every layer and
// must not pull the engine's headers in with them.
struct Position;
struct Line;

// Writes text to standard output (unless flag is 1 in XBoard mode) and always
// to the log, both flushed. One call is one indivisible write: threads never
// split each other's text.
void Print(int flag, const char* text);
// Formats first, then prints the finished text with one Print.
void PrintF(int flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Standard output only, not logged (banner, perft lines, help, eval).
void PrintStdout(const char* text);
// Closes the log; later output goes to standard output only.
void CloseLogFile();
void StdoutF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output and ends the process without waiting for the search thread.
[[noreturn]] void ExitProgram(int status);

// Algebraic text of a legal move of pos, check marks included; dst holds at least 16 bytes.
void BufferMoveText(char* dst, int move, Position* pos);
// " e4 e5 Nf3 \n": every move as written in the position reached so far.
void BufferLineText(char* dst, const Line* line, const Position* pos);
void PrintMove(int flag, int move, Position* pos);
void PrintLine(int flag, const Line* line, const Position* pos);
// head, then the line as PrintLine writes it, in one write.
void PrintLineAfter(int flag, const char* head, const Line* line, const Position* pos);
// Origin and destination only, e.g. e2e4 or e1g1.
void PrintMoveCoord(int flag, int move);
void BufferMoveCoord(char* dst, int move);
