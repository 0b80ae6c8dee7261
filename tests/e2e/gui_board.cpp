// The GUI's board, replayed from a session's log with the engine's own move rules, the checks made on it, and the forms of the XBoard replies.
#include "e2e/gui_board.h"

#include <cstdlib>
#include <map>
#include <regex>

#include "apply.h"
#include "fixtures.h"
#include "globals.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "position.h"

namespace {

// What the GUI knows of the engine's game.
enum class Knowledge {
  KNOWN,    // the position, and the moves since it was set up
  REFUSED,  // the engine refused the GUI's position: it must take and play no move
  UNKNOWN,  // something changed the game unseen: nothing is checked
};

// The coordinates the engine prints for a move text it could not read.
const char* const kNoMoveCoord = "a8a8";

struct GuiBoard {
  const SessionPlan* plan = nullptr;
  Knowledge knowledge = Knowledge::KNOWN;
  Position pos{};
  std::vector<Position> before;    // the position before each move since the set-up
  std::vector<std::string> moves;  // those moves, for the report
  std::string origin;              // the set-up
  // The positions a hint may have been read from: the one the last command
  // left and each the engine's moves made from it since.
  std::vector<Position> hint_positions;
  bool analysing = false;
  // Between an OPEN marker's reply and the next: the command's replies.
  bool refused = false, nothing_to_undo = false;
  int line_number = 0;
  std::string line;
  BoardCheck result;
};

void Fault(GuiBoard& g, const std::string& what) {
  if (!g.result.fault.empty()) return;
  std::string story = g.origin;
  if (!g.moves.empty()) story += " then";
  for (const std::string& m : g.moves) story += " " + m;
  g.result.fault =
      what + "\n  output line " + std::to_string(g.line_number) + ": " + g.line + "\n  the GUI's board: " + story;
}

void SetUp(GuiBoard& g, const std::string& fen) {
  if (!SetPosition(&g.pos, fen.c_str())) {
    Fault(g, "the test's own board refuses its known position " + fen);
    g.knowledge = Knowledge::UNKNOWN;
    return;
  }
  g.knowledge = Knowledge::KNOWN;
  g.before.clear();
  g.moves.clear();
  g.origin = fen;
  g.hint_positions = {g.pos};
}

void Play(GuiBoard& g, int word, const std::string& text) {
  g.before.push_back(g.pos);
  g.moves.push_back(text);
  Move m = {word, 0};
  ApplyMove(&g.pos, &m);
}

std::string San(Position pos, int word) {
  char text[16];
  BufferMoveText(text, word, &pos);
  return text;
}

// The move san denotes in pos, when the GUI would write it so; else 0.
int SanMove(Position pos, const std::string& san) {
  const int word = ParseMove(san.c_str(), &pos);
  return word && San(pos, word) == san ? word : 0;
}

void EngineMove(GuiBoard& g, const std::string& san) {
  if (g.analysing) return Fault(g, "the engine plays a move during the analysis");
  if (g.knowledge == Knowledge::REFUSED) return Fault(g, "the engine plays a move on a position it refused");
  if (g.knowledge != Knowledge::KNOWN) return;
  const int word = SanMove(g.pos, san);
  if (!word) {
    Position pos = g.pos;
    const int meant = ParseMove(san.c_str(), &pos);
    return Fault(g, meant ? "the engine's move is written " + san + ", the GUI writes it " + San(g.pos, meant)
                          : "the engine's move " + san + " is not legal on the GUI's board");
  }
  Play(g, word, san);
  g.hint_positions.push_back(g.pos);
  g.result.checked_moves++;
}

int SquareOf(const std::string& text) { return (text[0] - 'a') + ('8' - text[1]) * 8; }

bool IsSquare(const std::string& text) {
  return text.size() == 2 && text[0] >= 'a' && text[0] <= 'h' && text[1] >= '1' && text[1] <= '8';
}

// "parsed: e2e4 (...)": the move the engine took, in coordinates without the
// promotion's piece.
void UserMove(GuiBoard& g, const std::string& coord) {
  if (coord == kNoMoveCoord) return;
  if (g.knowledge == Knowledge::REFUSED) return Fault(g, "the engine takes a move on a position it refused");
  if (g.knowledge != Knowledge::KNOWN) return;
  if (coord.size() != 4 || !IsSquare(coord.substr(0, 2)) || !IsSquare(coord.substr(2, 2)))
    return Fault(g, "the engine reports a move taken as " + coord);
  const int from = SquareOf(coord.substr(0, 2)), to = SquareOf(coord.substr(2, 2));
  Move legal[LEGAL_LIST_SIZE];
  Position pos = g.pos;
  Move* end = GenLegalMoves(legal, &pos, 1, 1);
  int found = 0, count = 0;
  for (Move* m = legal; m < end; m++) {
    if (MoveFrom(m->move) != from || MoveTo(m->move) != to) continue;
    found = m->move;
    count++;
  }
  if (count == 0) return Fault(g, "the engine takes the move " + coord + ", which is not legal on the GUI's board");
  // A promotion: the line does not tell which piece the GUI asked for.
  if (count > 1) {
    g.knowledge = Knowledge::UNKNOWN;
    return;
  }
  Play(g, found, coord);
  g.hint_positions = {g.pos};
}

void TakeBack(GuiBoard& g) {
  g.pos = g.before.back();
  g.before.pop_back();
  g.moves.pop_back();
}

void Undone(GuiBoard& g) {
  if (g.knowledge != Knowledge::KNOWN) return;
  if (g.before.empty()) return Fault(g, "the engine undoes a move the GUI's board does not have");
  TakeBack(g);
  g.hint_positions = {g.pos};
}

void NothingToUndo(GuiBoard& g) {
  if (g.knowledge == Knowledge::KNOWN && !g.before.empty())
    Fault(g, "the engine finds no move to undo; the GUI's board has " + std::to_string(g.before.size()));
}

void Hint(GuiBoard& g, const std::string& san) {
  if (g.knowledge == Knowledge::REFUSED) return Fault(g, "the engine gives a hint on a position it refused");
  if (g.knowledge != Knowledge::KNOWN) return;
  for (const Position& pos : g.hint_positions)
    if (SanMove(pos, san)) return;
  Fault(g, "the hint " + san + " is no move of the GUI's board");
}

void AtMarker(GuiBoard& g, const Marker& m) {
  switch (m.kind) {
    case MarkerKind::OPEN: g.refused = g.nothing_to_undo = false; break;
    case MarkerKind::NEW_GAME: SetUp(g, START_FEN); break;
    case MarkerKind::SET_BOARD:
      if (m.known_fen) {
        if (g.refused) Fault(g, "the engine refuses the legal position " + m.fen);
        SetUp(g, m.fen);
      } else {
        // An accepted position of odd fields is read as the engine reads it: not checked.
        g.knowledge = g.refused ? Knowledge::REFUSED : Knowledge::UNKNOWN;
      }
      break;
    case MarkerKind::REMOVE:
      if (g.knowledge != Knowledge::KNOWN) break;
      if (g.nothing_to_undo != g.before.empty())
        Fault(g, g.nothing_to_undo
                     ? "the engine finds no move to remove; the GUI's board has " + std::to_string(g.before.size())
                     : "the engine removes moves the GUI's board does not have");
      for (int i = 0; i < 2 && !g.before.empty(); i++) TakeBack(g);
      g.hint_positions = {g.pos};
      break;
    case MarkerKind::ANALYZE: g.analysing = g.plan->xboard; break;
  }
  if (m.game_unknown_after) g.knowledge = Knowledge::UNKNOWN;
  if (m.analysis_may_end_after) g.analysing = false;
}

// At a terminal the set-up's notes of a refused position end with no line
// end: the next line printed follows on the same line.
std::string WithoutSetupNotes(std::string line) {
  const std::string note = "early exit in settspos (";
  while (line.compare(0, note.size(), note) == 0 && line.find(')') != std::string::npos)
    line.erase(0, line.find(')') + 1);
  return line;
}

bool StartsWith(const std::string& text, const char* head, std::string* rest) {
  const std::string h = head;
  if (text.compare(0, h.size(), h)) return false;
  *rest = text.substr(h.size());
  return true;
}

}  // namespace

bool IsXboardReply(const std::string& line) {
  for (char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return false;
  }
  static const std::regex reply(
      "feature .+|move \\S+|(1-0|0-1|1/2-1/2) \\{.*\\}|\\d+ -?\\d+ \\d+ \\d+( .*)?|pong -?\\d+|"
      "Illegal move( \\(.*\\))?: .*|Error.*|Hint: \\S+|stat01: \\d+ \\d+ \\d+ \\d+ \\d+( \\S*)?|"
      "(tellusererror|telluser|tellics|tellicsnoalias|tellopponent|tellothers|tellall) .*|resign|offer draw|#.*|"
      "[ \\t].*|");
  return std::regex_match(line, reply);
}

std::string FirstNonReply(const std::string& output) {
  int number = 0;
  size_t at = 0;
  for (size_t nl; (nl = output.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = output.substr(at, nl - at);
    number++;
    if (!IsXboardReply(line)) return "line " + std::to_string(number) + ": " + line;
  }
  if (at < output.size()) return "an unended last line: " + output.substr(at);
  return "";
}

BoardCheck CheckGuiBoard(const std::string& output, const SessionPlan& plan) {
  EnsureTables();
  GuiBoard g;
  g.plan = &plan;
  SetUp(g, START_FEN);
  std::map<int, size_t> marker_index;
  for (size_t i = 0; i < plan.markers.size(); i++) marker_index[plan.markers[i].number] = i;
  size_t next_marker = 0;
  AtMarker(g, plan.start);  // the start "marker" is OPEN: only its flags count
  size_t at = 0;
  for (size_t nl; g.result.fault.empty() && (nl = output.find('\n', at)) != std::string::npos; at = nl + 1) {
    g.line = WithoutSetupNotes(output.substr(at, nl - at));
    g.line_number++;
    std::string rest;
    if (StartsWith(g.line, "move ", &rest)) {
      EngineMove(g, rest);
    } else if (StartsWith(g.line, "parsed: ", &rest)) {
      UserMove(g, rest.substr(0, rest.find(' ')));
    } else if (g.line == "undoing last move...") {
      Undone(g);
    } else if (g.line == "Error (no move to undo): undo") {
      NothingToUndo(g);
    } else if (g.line == "Error (no move to undo): remove") {
      g.nothing_to_undo = true;
    } else if (StartsWith(g.line, "tellusererror Illegal position", &rest)) {
      g.refused = true;
    } else if (StartsWith(g.line, "Hint: ", &rest)) {
      Hint(g, rest);
    } else if (StartsWith(g.line, "pong ", &rest)) {
      auto it = marker_index.find(std::atoi(rest.c_str()));
      if (it == marker_index.end() || std::to_string(it->first) != rest) continue;
      if (it->second != next_marker) {
        Fault(g, "the reply to ping " + std::to_string(plan.markers[next_marker].number) + " is missing");
        break;
      }
      AtMarker(g, plan.markers[next_marker++]);
    }
  }
  if (g.result.fault.empty() && next_marker < plan.markers.size()) {
    g.line = "(end of output)";
    Fault(g, "no reply to ping " + std::to_string(plan.markers[next_marker].number));
  }
  return g.result;
}
