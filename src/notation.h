// Move text in and out: algebraic and coordinate moves read and written, lines of moves printed and replayed.
#pragma once

#include <string>

#include "globals.h"
#include "output.h"

// The move word of the one legal move of pos that text denotes, else 0.
int ParseMove(const char* text, Position* pos);
// e2e4, e7e8q, e1g1: the form of a move that GUIs send without "usermove".
bool IsCoordinateMove(const char* text);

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
// The move as UCI writes it: origin, destination and a promotion's lower-case
// letter (e2e4, e7e8q, e1g1); "0000" for no move. dst holds at least 6 bytes.
void BufferMoveUci(char* dst, int move);
// The moves of line in UCI's form, each after a blank.
std::string UciLineText(const Line* line);

// 1 when every move of line is legal in turn from pos; otherwise 0 with the
// line cut to its legal leading moves. pos is not changed.
int VerifyLine(const Position* pos, Line* line);
