// The board a GUI keeps from a protocol session, the check that every move the engine prints is legal on it, and the forms of the XBoard replies.
#pragma once

#include <string>
#include <vector>

// The session marks the commands that change the game without a word (new,
// setboard, remove) and analyze with pings of numbers no other line sends:
// OPEN just before the command, the command's kind just after, so that the
// output between the two replies is the command's own and the command took
// effect before the second reply. An OPEN also goes before lines whose
// effect on the game the session cannot follow.
enum class MarkerKind { OPEN, NEW_GAME, SET_BOARD, REMOVE, ANALYZE };

struct Marker {
  int number = 0;
  MarkerKind kind = MarkerKind::OPEN;
  std::string fen;         // SET_BOARD: the position sent
  bool known_fen = false;  // SET_BOARD: a legal position in plain fields, one the engine must take
  // What lines sent after this marker and before the next may have done: a
  // change of the game that shows nowhere in the output, or the end of the
  // analysis.
  bool game_unknown_after = false;
  bool analysis_may_end_after = false;
};

struct SessionPlan {
  bool xboard = false;  // xboard was the first command: analyze is taken
  Marker start;         // the flags of the lines sent before the first marker
  std::vector<Marker> markers;
};

struct BoardCheck {
  std::string fault;      // the first disagreement with the GUI's board, "" when there is none
  int checked_moves = 0;  // the engine's moves checked on a board the GUI knew
};

// Follows a session's log line by line from the start position (the log
// holds the commentary that after xboard stays off standard output): the
// engine's moves, the user moves it took (parsed:), its undo notes and the
// markers' replies. Every engine move (and hint) must be legal on the board as it
// then stands and written as the GUI writes it; no move may come while a
// refused position stands or during the analysis. Where the board cannot be
// known the check pauses until the next marked new or known position.
BoardCheck CheckGuiBoard(const std::string& output, const SessionPlan& plan);

// Whether line (without its newline) is one of the lines the XBoard protocol
// lets an engine send: feature, move, a result, thinking (ply score time nodes
// pv), pong, Illegal move, Error, Hint, stat01, the tell commands, resign,
// offer draw, a # comment, or a line of bk's text (starting with a blank or a
// tab, or empty). No line holds a control byte but a tab.
bool IsXboardReply(const std::string& line);
// The first line of output that is no XBoard reply, with its number; "" when
// every line is one.
std::string FirstNonReply(const std::string& output);
