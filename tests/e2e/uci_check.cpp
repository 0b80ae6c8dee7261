// The UCI GUI's view of a session, kept with the engine's own move rules, and the check of the engine's output against it.
#include "e2e/uci_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "apply.h"
#include "attack.h"
#include "fixtures.h"
#include "legal.h"
#include "position.h"

namespace {

constexpr size_t NOT_YET = SIZE_MAX;
constexpr int MAX_HASHFULL = 1000;
// How the engine answers a go while a refused position stands.
const char* const kNothingSearched = "info string go: nothing searched, the last position was refused";
// The longest number a field of an info line may hold.
constexpr size_t MAX_DIGITS = 18;

// The engine's FEN reader notes its refusals on standard output outside
// XBoard mode; the test's own output stays clean.
bool SetUpQuietly(Position* pos, const std::string& fen) {
  // The flag is shared by the whole process, so its old value is put back whether the FEN was
  // taken or refused.
  const int was = Relaxed(xboard);
  SetFlag(xboard, 1);
  const bool taken = SetPosition(pos, fen.c_str()) != nullptr;
  SetFlag(xboard, was);
  return taken;
}

// Joins the words from index from up to, but not including, to with single spaces; a to past the
// end means all the rest. Comparing the result with the raw line also exposes doubled or stray
// spaces.
std::string Joined(const UciWords& w, size_t from = 0, size_t to = SIZE_MAX) {
  std::string text;
  for (size_t i = from; i < to && i < w.size(); i++) text += (i > from ? " " : "") + w[i];
  return text;
}

bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

bool InCheck(const Position& pos) {
  return Attacked(&pos, pos.player == WHITE ? pos.white_king : pos.black_king, !pos.player);
}

bool Holds(const std::vector<int>& moves, int move) {
  return std::find(moves.begin(), moves.end(), move) != moves.end();
}

// A go as the GUI sent it: the position it searches and what it allows.
struct Go {
  size_t index = 0;  // its line among those sent
  std::string text;
  std::string origin;  // the command that gave the position
  Position pos{};
  std::vector<int> legal;
  std::vector<int> only;        // the searchmoves; empty: every legal move
  bool refused = false;         // a refused position stands: nothing is searched
  bool open = false;            // infinite or ponder: its bestmove waits for release
  bool ponderhit_ends = false;  // ponder alone: a ponderhit releases it
  // An index among the lines sent, like index above; it has no meaning for a go that is not open.
  size_t release = NOT_YET;     // the line that lets an open go end
};

// What the input alone says about the session. The indexes in each vector count the lines sent
// from 0 and rise, because ReadPlan adds them in one pass.
struct Plan {
  std::vector<Go> gos;
  std::vector<size_t> isready, refused;
  std::vector<size_t> waits;  // go and ucinewgame: each waits for the running search's bestmove
  size_t read = 0;            // the lines the engine reads: up to quit, or all
};

Go ReadGo(const UciWords& w, size_t index, const std::string& text, const Position& pos, const std::string& origin,
          bool refused) {
  Go g;
  g.refused = refused;
  g.index = index;
  g.text = text;
  g.origin = origin;
  g.pos = pos;
  g.legal = LegalMoves(pos);
  bool infinite = false, ponder = false;
  // Values are numbers, never a keyword or a move: only the keywords count.
  for (size_t i = 1; i < w.size(); i++) {
    infinite |= w[i] == "infinite";
    ponder |= w[i] == "ponder";
    if (w[i] != "searchmoves") continue;
    g.only.clear();
    for (int move; i + 1 < w.size() && (move = LegalUciMove(pos, w[i + 1])); i++) g.only.push_back(move);
  }
  g.open = (infinite || ponder) && !refused;
  g.ponderhit_ends = ponder && !infinite;
  return g;
}

Plan ReadPlan(const std::vector<std::string>& sent) {
  Plan plan;
  plan.read = sent.size();
  Position gui = FromFen(START_FEN);
  std::string origin = "the start position";
  // From a refused position to the next one taken, every go is answered at once.
  bool refused = false;
  for (size_t i = 0; i < sent.size(); i++) {
    const UciWords w = SplitWords(sent[i]);
    if (w.empty()) continue;
    const std::string& c = w[0];
    if (c == "quit") {
      plan.read = i;
      break;
    }
    Go* running =
        !plan.gos.empty() && plan.gos.back().open && plan.gos.back().release == NOT_YET ? &plan.gos.back() : nullptr;
    const bool releases =
        c == "stop" || c == "go" || c == "ucinewgame" || (c == "ponderhit" && running && running->ponderhit_ends);
    if (running && releases) running->release = i;
    if (c == "isready") {
      plan.isready.push_back(i);
    } else if (c == "position") {
      refused = !ReadUciPosition(w, &gui);
      if (refused)
        plan.refused.push_back(i);
      else
        origin = "\"" + sent[i] + "\"";
    } else if (c == "ucinewgame") {
      plan.waits.push_back(i);
      gui = FromFen(START_FEN);
      origin = "ucinewgame";
    } else if (c == "go") {
      plan.waits.push_back(i);
      plan.gos.push_back(ReadGo(w, i, sent[i], gui, refused ? "a refused position" : origin, refused));
    }
  }
  return plan;
}

// The bestmoves that may have come before the engine had read the line at r:
// those of the gos before it that nothing holds back any longer.
size_t AllowedBefore(const Plan& p, size_t r) {
  // Bestmoves come in the order of their gos, so the count stops at the first go still held back.
  // For a go infinite at index 3 and a stop at 5, an isready at 4 allows 0 bestmoves and one at 6
  // allows 1.
  size_t k = 0;
  while (k < p.gos.size() && p.gos[k].index < r && (!p.gos[k].open || p.gos[k].release < r)) k++;
  return k;
}

// The bestmoves that must have come: those of every go before the last go or
// ucinewgame before r, which waited for them.
size_t RequiredBefore(const Plan& p, size_t r) {
  // For plain gos at 2 and 6 and an isready at 8, the last wait is 6 and only the go at 2 lies
  // before it: one bestmove is required, while AllowedBefore permits two, as the second search may
  // or may not have ended.
  size_t last_wait = NOT_YET;
  for (size_t w : p.waits)
    if (w < r) last_wait = w;
  if (last_wait == NOT_YET) return 0;
  return static_cast<size_t>(
      std::count_if(p.gos.begin(), p.gos.end(), [&](const Go& g) { return g.index < last_wait; }));
}

struct Checker {
  const Plan* plan = nullptr;
  size_t readyoks = 0, bestmoves = 0, refusals = 0;
  bool go_refused = false;  // the running go was answered that nothing is searched
  size_t line_number = 0;
  std::string line;
  UciCheck result;
};

void Fault(Checker& c, const std::string& what) {
  // Only the first fault is kept, since later ones may merely follow from it.
  if (!c.result.fault.empty()) return;
  c.result.fault = what + "\n  output line " + std::to_string(c.line_number) + ": " + c.line;
}

// Indexes count from 0, the lines in messages from 1.
std::string InputLine(size_t index) { return "input line " + std::to_string(index + 1); }

std::string Describe(const Go& g) { return "the go of " + InputLine(g.index) + " (\"" + g.text + "\") on " + g.origin; }

// A readyok is a fixed point between input and output: everything sent before its isready has been
// read. So the refusals so far must match exactly, while the bestmoves need only lie between
// RequiredBefore and AllowedBefore.
void ReadyOk(Checker& c) {
  const Plan& p = *c.plan;
  if (c.readyoks == p.isready.size()) return Fault(c, "a readyok with no isready to answer");
  const size_t r = p.isready[c.readyoks++];
  const std::string reply = "the readyok for " + InputLine(r);
  const auto refused = std::count_if(p.refused.begin(), p.refused.end(), [&](size_t i) { return i < r; });
  if (c.refusals != static_cast<size_t>(refused))
    return Fault(c, std::to_string(c.refusals) + " positions refused before " + reply + "; the GUI refuses " +
                        std::to_string(refused));
  const size_t allowed = AllowedBefore(p, r);
  if (c.bestmoves > allowed) {
    // The index is in range: BestMove never lets the count pass the number of gos, and allowed is
    // below the count. It is the first go whose bestmove came too early.
    const Go& g = p.gos[allowed];
    return Fault(c, "the bestmove for " + Describe(g) + " came before " + reply + ", which was sent before " +
                        (g.index > r ? "the go" : "what lets it end"));
  }
  if (c.bestmoves < RequiredBefore(p, r))
    Fault(c, "no bestmove for " + Describe(p.gos[c.bestmoves]) + " before " + reply +
                 ", though a later go or ucinewgame came before that isready");
}

void BestMove(Checker& c, const UciWords& w) {
  const Plan& p = *c.plan;
  const bool with_ponder = w.size() == 4 && w[2] == "ponder";
  if (Joined(w) != c.line || (w.size() != 2 && !with_ponder)) return Fault(c, "a bestmove line of the wrong form");
  if (c.bestmoves == p.gos.size()) return Fault(c, "a bestmove with no go to answer: one bestmove per go");
  const Go& g = p.gos[c.bestmoves++];
  c.result.checked_bestmoves++;
  const bool said = c.go_refused;
  c.go_refused = false;
  if (g.refused) {
    if (w[1] != "0000" || with_ponder) return Fault(c, "a refused position stands: bestmove 0000 for " + Describe(g));
    if (!said) Fault(c, "no info string says why nothing was searched for " + Describe(g));
    return;
  }
  if (g.legal.empty()) {
    if (w[1] != "0000" || with_ponder) Fault(c, "the side to move has no legal move: bestmove 0000 for " + Describe(g));
    return;
  }
  const int best = LegalUciMove(g.pos, w[1]);
  if (!best) return Fault(c, "the bestmove " + w[1] + " is not legal in the position of " + Describe(g));
  if (!g.only.empty() && !Holds(g.only, best))
    return Fault(c, "the bestmove " + w[1] + " is none of the searchmoves of " + Describe(g));
  if (!with_ponder) return;
  Position after = g.pos;
  Move m = {best, 0};
  ApplyMove(&after, &m);
  if (!LegalUciMove(after, w[3]))
    Fault(c, "the ponder move " + w[3] + " is not legal after " + w[1] + " in the position of " + Describe(g));
}

// Accepts an optional minus and then digits only; an empty word, a lone "-" and a leading "+"
// fail. The limit of 18 characters, sign included, keeps the value within long long, so strtoll
// cannot overflow.
bool IsNumber(const std::string& word, long long low, long long high) {
  const size_t digits = word[0] == '-' ? 1 : 0;
  if (word.size() == digits || word.size() > MAX_DIGITS) return false;
  for (size_t i = digits; i < word.size(); i++)
    if (!std::isdigit(static_cast<unsigned char>(word[i]))) return false;
  const long long v = std::strtoll(word.c_str(), nullptr, 10);
  return v >= low && v <= high;
}

// Reads "key N" at w[*i] with N from low to high.
bool Field(const UciWords& w, size_t* i, const char* key, long long low = 0, long long high = INT64_MAX) {
  // The length is tested first, so a key at the end of the line without its number fails instead
  // of reading past the words. On failure *i stays where it was.
  if (*i + 1 >= w.size() || w[*i] != key || !IsNumber(w[*i + 1], low, high)) return false;
  *i += 2;
  return true;
}

bool Score(const UciWords& w, size_t* i) {
  if (*i + 2 >= w.size() || w[*i] != "score") return false;
  const bool mate = w[*i + 1] == "mate";
  if (!mate && w[*i + 1] != "cp") return false;
  // A mate score of 0 is refused here because a finished game has its own line, which Info handles
  // before it calls SearchLine.
  if (!IsNumber(w[*i + 2], INT32_MIN, INT32_MAX) || (mate && w[*i + 2] == "0")) return false;
  *i += 3;
  if (*i < w.size() && (w[*i] == "lowerbound" || w[*i] == "upperbound")) ++*i;
  return true;
}

// A search of several lines numbers its lines: "multipv K", K from 1.
bool LineNumber(const UciWords& w, size_t* i) {
  constexpr long long kMostLines = 256;
  return *i >= w.size() || w[*i] != "multipv" || Field(w, i, "multipv", 1, kMostLines);
}

// "info depth D seldepth S [multipv K] score cp X|mate N [lowerbound|upperbound]
// nodes N nps N time MS hashfull H pv M..." with every pv move legal in turn.
void SearchLine(Checker& c, const Go& g, const UciWords& w) {
  size_t i = 1;
  const bool form = Field(w, &i, "depth", 1) && Field(w, &i, "seldepth") && LineNumber(w, &i) && Score(w, &i) &&
                    Field(w, &i, "nodes") && Field(w, &i, "nps") && Field(w, &i, "time") &&
                    Field(w, &i, "hashfull", 0, MAX_HASHFULL) && i + 1 < w.size() && w[i] == "pv";
  if (!form) return Fault(c, "an info line of the wrong form");
  if (g.legal.empty()) return Fault(c, "a search line where the side to move has no legal move: " + Describe(g));
  Position pos = g.pos;
  for (size_t k = i + 1; k < w.size(); k++) {
    Move m = {LegalUciMove(pos, w[k]), 0};
    if (!m.move) return Fault(c, "the pv move " + w[k] + " is not legal in turn from the position of " + Describe(g));
    if (k == i + 1 && !g.only.empty() && !Holds(g.only, m.move))
      return Fault(c, "the pv starts with " + w[k] + ", none of the searchmoves of " + Describe(g));
    ApplyMove(&pos, &m);
  }
}

// After a search's first second: "info depth D currmove M currmovenumber N"
// with M one of the moves it may search and N within their count, or "info
// nodes N nps N time MS hashfull H". False when the line is neither form.
bool ProgressLine(Checker& c, const Go& g, const UciWords& w) {
  constexpr long long kFirstSecondMs = 1000;
  size_t i = 1;
  if (w.size() == 7 && Field(w, &i, "depth", 1) && w[i] == "currmove" && w[i + 2] == "currmovenumber") {
    const int move = LegalUciMove(g.pos, w[i + 1]);
    const size_t count = g.only.empty() ? g.legal.size() : g.only.size();
    size_t n = i + 2;
    if (!move || (!g.only.empty() && !Holds(g.only, move)) || !Field(w, &n, "currmovenumber", 1, count))
      Fault(c, "a currmove that is none of the moves " + Describe(g) + " searches");
    return true;
  }
  i = 1;
  if (w.size() != 9 || !Field(w, &i, "nodes") || !Field(w, &i, "nps")) return false;
  if (!Field(w, &i, "time", kFirstSecondMs) || !Field(w, &i, "hashfull", 0, MAX_HASHFULL))
    Fault(c, "a count of nodes of the wrong form or within the search's first second");
  return true;
}

void Info(Checker& c, const UciWords& w) {
  const Plan& p = *c.plan;
  if (w[1] == "string") {
    if (!StartsWith(c.line, "info string ")) return Fault(c, "an info string line of the wrong form");
    if (StartsWith(c.line, "info string position") && ++c.refusals > p.refused.size())
      Fault(c, "the engine refuses a position the GUI holds legal");
    if (StartsWith(c.line, kNothingSearched)) {
      if (c.bestmoves == p.gos.size() || !p.gos[c.bestmoves].refused)
        return Fault(c, "a go is refused with no refused position standing");
      c.go_refused = true;
    }
    return;
  }
  if (Joined(w) != c.line) return Fault(c, "an info line of the wrong form");
  if (c.bestmoves == p.gos.size()) return Fault(c, "an info line with no search running");
  const Go& g = p.gos[c.bestmoves];
  if (g.refused) return Fault(c, "a search line for " + Describe(g));
  if (c.line == "info depth 0 score mate 0" || c.line == "info depth 0 score cp 0") {
    const bool mate = c.line == "info depth 0 score mate 0";
    if (!g.legal.empty() || InCheck(g.pos) != mate)
      Fault(c, std::string("the position of ") + Describe(g) + " is no " + (mate ? "checkmate" : "stalemate"));
    return;
  }
  if (!ProgressLine(c, g, w)) SearchLine(c, g, w);
}

// Sorts a line by its first words. Another uciok, id or option line passes without a look at its
// place, while an empty line is a fault.
void OutputLine(Checker& c, const UciWords& w) {
  if (c.line == "readyok") return ReadyOk(c);
  if (c.line == "uciok" || StartsWith(c.line, "id ") || StartsWith(c.line, "option name ")) return;
  if (w.size() >= 2 && w[0] == "bestmove") return BestMove(c, w);
  if (w.size() >= 2 && w[0] == "info") return Info(c, w);
  Fault(c, "not a UCI line");
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < output.size();) {
    // With no newline left, find gives npos and min cuts it to the end, so an unfinished last line
    // is kept: "a\nb" gives two lines, and "a\n" gives one.
    const size_t nl = std::min(output.find('\n', at), output.size());
    lines.push_back(output.substr(at, nl - at));
    at = nl + 1;
  }
  return lines;
}

// The reply to the first uci: id name, id author, the options, uciok, after
// whatever the start-up printed. Returns the line after it.
size_t UciReply(Checker& c, const std::vector<std::string>& lines) {
  size_t i = 0;
  while (i < lines.size() && !StartsWith(lines[i], "id name ")) i++;
  size_t options = i + 2;
  while (options < lines.size() && StartsWith(lines[options], "option name ")) options++;
  const bool whole =
      options < lines.size() && StartsWith(lines[i + 1], "id author ") && options > i + 2 && lines[options] == "uciok";
  if (!whole) {
    c.line_number = i + 1;
    c.line = i < lines.size() ? lines[i] : "(end of output)";
    Fault(c, "no reply to uci of id name, id author, the options and uciok");
  }
  return options + 1;
}

void AtEnd(Checker& c) {
  const Plan& p = *c.plan;
  c.line = "(end of output)";
  if (c.readyoks < p.isready.size())
    return Fault(c, "no readyok for the isready of " + InputLine(p.isready[c.readyoks]));
  if (c.refusals < p.refused.size())
    return Fault(c, "no info string refuses the position of " + InputLine(p.refused[c.refusals]));
  if (c.bestmoves < RequiredBefore(p, p.read)) Fault(c, "no bestmove for " + Describe(p.gos[c.bestmoves]));
}

}  // namespace

// Squares run from a8 at 0 to h1 at 63, rank by rank downwards: 52 is column 4 and row 6, which
// gives e2.
std::string UciSquare(int sq) { return {static_cast<char>('a' + sq % 8), static_cast<char>('8' - sq / 8)}; }

std::string UciMoveText(int move) {
  std::string text = UciSquare(MoveFrom(move)) + UciSquare(MoveTo(move));
  switch (MovePromote(move)) {
    case QUEEN: return text + "q";
    case ROOK: return text + "r";
    case BISHOP: return text + "b";
    case KNIGHT: return text + "n";
    default: return text;
  }
}

// Takes the position by value, so the generator works on a copy and the caller's stays as it was.
std::vector<int> LegalMoves(Position pos) {
  Move list[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(list, &pos, 1, 1);
  std::vector<int> moves;
  for (Move* m = list; m < end; m++) moves.push_back(m->move);
  return moves;
}

int LegalUciMove(Position pos, const std::string& text) {
  // Compares texts, so the spelling must be exact: a pawn's "e7e8" without a promotion letter
  // matches nothing and gives 0.
  for (int move : LegalMoves(pos))
    if (UciMoveText(move) == text) return move;
  return 0;
}

bool ReadUciPosition(const UciWords& w, Position* pos) {
  // Without the word moves this is w.size(), so the FEN runs to the end and the loop over the
  // moves does not run.
  const size_t moves = std::find(w.begin(), w.end(), "moves") - w.begin();
  std::string fen;
  if (w.size() > 1 && w[1] == "startpos" && moves == 2)
    fen = START_FEN;
  else if (w.size() > 1 && w[1] == "fen")
    fen = Joined(w, 2, moves);
  else
    return false;
  // Everything is built in a local position and copied out only after the last move proves legal,
  // so a refusal leaves *pos unchanged.
  Position p{};
  if (!SetUpQuietly(&p, fen)) return false;
  for (size_t i = moves + 1; i < w.size(); i++) {
    Move m = {LegalUciMove(p, w[i]), 0};
    if (!m.move) return false;
    ApplyMove(&p, &m);
  }
  *pos = p;
  return true;
}

// Reads the whole input into a plan first, then checks the output line by line against it. An
// empty fault in the result means that the session passed.
UciCheck CheckUciSession(const std::vector<std::string>& sent, const std::string& output) {
  EnsureTables();
  const Plan plan = ReadPlan(sent);
  Checker c;
  c.plan = &plan;
  const std::vector<std::string> lines = Lines(output);
  // The test of the fault comes before lines[i], so a failed UciReply ends the loop at once,
  // whatever index it returned.
  for (size_t i = UciReply(c, lines); c.result.fault.empty() && i < lines.size(); i++) {
    c.line = lines[i];
    c.line_number = i + 1;
    OutputLine(c, SplitWords(c.line));
  }
  if (c.result.fault.empty()) AtEnd(c);
  return c.result;
}
