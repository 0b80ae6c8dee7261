// The single output path (standard output and log) and the program's exit.
#pragma once

// Where Print sends a text besides the log: to standard output always, or
// only at a terminal (after xboard such text is the log's alone: the GUI
// would take it for replies).
constexpr int PRINT_ALL = 0;
constexpr int PRINT_NOT_TO_GUI = 1;
// A reply of the UCI front end: in a UCI session only these reach standard
// output (everything else is the log's), elsewhere they print as PRINT_ALL.
constexpr int PRINT_UCI = 2;

// Who reads standard output, as the front end that speaks sets it: a person
// at a terminal (the console, from the start), a GUI after xboard, a UCI GUI.
enum OutputRoute : int { ROUTE_CONSOLE, ROUTE_XBOARD, ROUTE_UCI };
void SetOutputRoute(int route);

// Writes text to standard output (unless flag is PRINT_NOT_TO_GUI after
// xboard, or anything but PRINT_UCI under UCI) and always to the log, both flushed. One call is one indivisible
// write: threads never split each other's text.
void Print(int flag, const char* text);
// Formats first, then prints the finished text with one Print.
void PrintF(int flag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// What the user should hear of that is no reply (the engine made do with
// less than it was asked for): formatted, then printed as an info string
// under UCI, a comment line (# ...) after xboard, and as commentary at a
// terminal. The text is one line, its newline included.
void NoticeF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text for the person at a terminal (banner, perft lines, help, eval, the
// clean-up note): standard output only, not logged. After xboard it is no
// reply and goes to the log alone; in a UCI session nowhere.
void PrintStdout(const char* text);
// A status line kept on standard error (a terminal) while a batch job runs:
// text replaces the line drawn, an empty text erases it. It is drawn from
// the start of the terminal's line and erased by blanking it (carriage
// returns, backspaces and blanks, no escape sequences: any terminal). When standard output is the same terminal
// (shares_terminal), the line is erased before each text printed there and
// drawn again after it, so that the output reads as it would without it:
// below a text that ends a line, beside one that stops in mid-line when it
// fits on the row of the given columns (0: not known, it is then not drawn
// there).
void SetStatusLine(const char* text, bool shares_terminal, int columns);
// Closes the log; later output goes to standard output only.
void CloseLogFile();
void StdoutF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Flushes standard output and ends the process without waiting for the search thread.
[[noreturn]] void ExitProgram(int status);
