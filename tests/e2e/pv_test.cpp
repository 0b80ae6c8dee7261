// End-to-end: the lines a GUI is shown, under UCI and after xboard, with one thread and four: legal, whole, and pondered on.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "attack.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/uci_check.h"
#include "fixtures.h"
#include "globals.h"
#include "legal.h"
#include "notation.h"

namespace {

using std::chrono::seconds;

constexpr int kThreads = 4;
// Mate in 3 for White (1. Rf8+ and the queen or the king takes, 2. Rxf8+,
// 3. Qxg6#); its analysis finds it at depth 3 and goes on.
const char* const kMateIn3 = "r3q1kr/ppp5/3p2pQ/8/3PP1b1/5R2/PPP3P1/5RK1 w - - 0 1";
// From this depth on the search's own line of the mate is its first move
// alone (the tables' mate entry cuts the rest short).
constexpr int kMateFromDepth = 8;
constexpr int kMateToDepth = 14;
// The depth of the UCI searches from the start position: a GUI user's
// analysis, in the slow checked and sanitized builds a shorter one.
#if defined(VANTREL_CHECKS) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kUciDepth = 9;
#else
constexpr int kUciDepth = 13;
#endif
// Waits that only a hang can exceed, in the slowest builds too.
constexpr seconds kSearchDeadline(100);

#define SKIP_WITHOUT_THE_CORES() \
  if (MachineCores() < kThreads) GTEST_SKIP() << "the machine has fewer than " << kThreads << " cores"

const std::regex kUciLine(
    "^info depth (\\d+) seldepth (\\d+) score (cp|mate) (-?\\d+)( lowerbound| upperbound)? "
    "nodes \\d+ nps \\d+ time \\d+ hashfull \\d+ pv ((?:[a-h][1-8][a-h][1-8][nbrq]? ?)+)$");
const std::regex kBestMove("^bestmove (\\S+)(?: ponder (\\S+))?$");
const std::regex kProtocolLine("^(\\d+) (-?\\d+) \\d+ \\d+ (\\S.*)$");

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool InCheck(const Position& pos) {
  return Attacked(&pos, pos.player == WHITE ? pos.white_king : pos.black_king, !pos.player);
}

// A line's end: the position reached, and whether it is mate or a draw the
// search scores as one (a position of the line standing again).
struct LineEnd {
  std::string fault;  // the first move that is not legal in turn, "" when none
  Position pos{};
  bool mate = false, repeated = false;
};

// Plays the moves from pos, each read by read (UCI or SAN text) in the position it is played in.
template <class Read>
LineEnd Play(Position pos, const std::vector<std::string>& moves, Read read) {
  LineEnd end;
  std::vector<uint64_t> keys = {pos.hash_key};
  for (const std::string& text : moves) {
    Move m = {read(pos, text), 0};
    if (!m.move) {
      end.fault = "the move " + text + " is not legal in turn";
      return end;
    }
    ApplyMove(&pos, &m);
    end.repeated = std::find(keys.begin(), keys.end(), pos.hash_key) != keys.end();
    keys.push_back(pos.hash_key);
  }
  end.pos = pos;
  end.mate = LegalMoves(pos).empty() && InCheck(pos);
  return end;
}

LineEnd PlayUci(const Position& pos, const std::vector<std::string>& moves) { return Play(pos, moves, LegalUciMove); }

// The move SAN denotes in pos, written as the engine writes it (check marks too); else 0.
LineEnd PlaySan(const Position& pos, const std::vector<std::string>& moves) {
  return Play(pos, moves, [](Position p, const std::string& san) {
    const int word = ParseMove(san.c_str(), &p);
    char text[16] = "";
    if (word) BufferMoveText(text, word, &p);
    return san == text ? word : 0;
  });
}

// A mate in n moves for the side to move takes 2n - 1 plies; being mated in n, 2n.
size_t MatePlies(int n) { return n > 0 ? 2 * n - 1 : -2 * n; }

// A UCI session with threads, the position set.
void StartUci(Session& s, int threads, const std::string& position) {
  s.Send("uci");
  s.Send("setoption name Threads value " + std::to_string(threads));
  s.Send("isready");
  s.WaitFor("readyok");
  s.Send(position);
}

// What is wrong with the lines of a UCI search of root and its bestmove, ""
// when nothing is: every pv legal in turn, a bound its move alone, seldepth
// at least the line's length, a mate line the whole mate, and with
// to_depth, every other line as deep as its depth unless it ends in a
// repetition; the bestmove and its ponder move the last line's first two
// moves. With helpers the tables may lose a line's last entries to their
// stores before it is shown: only a mate's entries are never replaced.
std::string UciFaults(const Position& root, const std::string& output, bool to_depth) {
  std::vector<std::string> last;
  bool last_bound = false;
  std::smatch m;
  for (const std::string& line : Lines(output)) {
    if (std::regex_match(line, m, kBestMove)) {
      if (last.empty() || m[1] != last[0]) return "the bestmove is not the last line's: " + line;
      const std::string expected = last.size() > 1 && !last_bound ? last[1] : "";
      if (!last_bound && m[2] != expected) return "the ponder move is not the last line's second move: " + line;
      return "";
    }
    if (!std::regex_match(line, m, kUciLine)) continue;
    const int depth = std::stoi(m[1]), seldepth = std::stoi(m[2]), score = std::stoi(m[4]);
    const bool bound = m[5].length() > 0, mate = m[3] == "mate";
    last = Words(m[6]);
    last_bound = bound;
    const LineEnd end = PlayUci(root, last);
    if (!end.fault.empty()) return end.fault + ": " + line;
    if (bound && last.size() != 1) return "a bound with more than its move: " + line;
    if (seldepth < static_cast<int>(last.size())) return "a seldepth below the line's length: " + line;
    if (bound) continue;
    if (mate && (last.size() != MatePlies(score) || !end.mate))
      return "a mate line that does not end in the mate: " + line;
    if (to_depth && !mate && static_cast<int>(last.size()) < depth && !end.repeated)
      return "a line short of its depth: " + line;
  }
  return "no bestmove";
}

// go depth from the start position: with one thread, whose search is the
// same in every run, every line reaches its depth.
void CheckGoDepth(int threads) {
  Session s(VANTREL_BIN);
  StartUci(s, threads, "position startpos");
  s.Send("go depth " + std::to_string(kUciDepth));
  const std::string text = s.WaitFor(kBestMove, kSearchDeadline);
  EXPECT_TRUE(HasLine(text, std::regex("^info depth " + std::to_string(kUciDepth) + " "))) << text;
  EXPECT_EQ(UciFaults(FromFen(kStart), text, threads == 1), "") << text;
  EXPECT_EQ(s.Close(), 0);
}

// An infinite search of a mate, stopped once it is deep: every line from
// there on, the search's own a move long, is shown to the mate, and the
// reply to its first move is pondered on.
void CheckMateUci(int threads) {
  Session s(VANTREL_BIN);
  StartUci(s, threads, std::string("position fen ") + kMateIn3);
  s.Send("go infinite");
  std::string text = s.WaitFor(std::regex("^info depth " + std::to_string(kMateFromDepth) + " "), kSearchDeadline);
  s.Send("stop");
  text += s.WaitFor(kBestMove, kSearchDeadline);
  EXPECT_EQ(UciFaults(FromFen(kMateIn3), text, threads == 1), "") << text;
  EXPECT_TRUE(HasLine(text, std::regex("^bestmove f3f8 ponder [ek]8f8$"))) << text;
  EXPECT_EQ(s.Close(), 0);
}

// XBoard's analysis of the mate from depth 8 on: every line is the whole
// mate, written as the GUI writes its moves, and ends in checkmate.
void CheckMateAnalysis(int threads) {
  Session s(VANTREL_BIN);
  for (const std::string& line :
       {std::string("xboard"), std::string("protover 2"), "cores " + std::to_string(threads), std::string("post"),
        std::string("setboard ") + kMateIn3, "sd " + std::to_string(kMateToDepth), std::string("analyze")})
    s.Send(line);
  const std::string text = s.WaitFor(std::regex("^" + std::to_string(kMateToDepth) + " "), kSearchDeadline);
  const Position root = FromFen(kMateIn3);
  int checked = 0;
  std::smatch m;
  for (const std::string& line : Lines(text)) {
    if (!std::regex_match(line, m, kProtocolLine) || std::stoi(m[1]) < kMateFromDepth) continue;
    EXPECT_EQ(m[2], "100003") << line;
    const std::vector<std::string> moves = Words(m[3]);
    const LineEnd end = PlaySan(root, moves);
    EXPECT_EQ(end.fault, "") << line;
    EXPECT_EQ(moves.size(), MatePlies(3)) << line;
    EXPECT_TRUE(end.mate) << line;
    checked++;
  }
  EXPECT_GE(checked, kMateToDepth - kMateFromDepth + 1) << text;
  s.Send("exit");
  EXPECT_EQ(s.Close(), 0);
}

}  // namespace

TEST(PvUci, GoDepthShowsEveryLineToItsDepth) { CheckGoDepth(1); }

TEST(PvUci, GoDepthWithHelpersShowsLegalLines) {
  SKIP_WITHOUT_THE_CORES();
  CheckGoDepth(kThreads);
}

TEST(PvUci, AMateIsShownToTheMateAndItsReplyPonderedOn) { CheckMateUci(1); }

TEST(PvUci, AMateFoundWithHelpersIsShownToTheMate) {
  SKIP_WITHOUT_THE_CORES();
  CheckMateUci(kThreads);
}

TEST(PvGui, AnalysisOfAMateShowsTheWholeMate) { CheckMateAnalysis(1); }

TEST(PvGui, AnalysisOfAMateWithHelpersShowsTheWholeMate) {
  SKIP_WITHOUT_THE_CORES();
  CheckMateAnalysis(kThreads);
}

// A game's search that finds the mate in the tables has a line of one move
// of its own; the engine ponders on the reply of the line it showed, and
// its ponder lines start with that reply.
TEST(PvGui, AGameMovePondersOnTheReplyOfTheLineShown) {
  Session s(VANTREL_BIN);
  for (const char* line : {"xboard", "protover 2", "post", "hard", "st 10"}) s.Send(line);
  s.Send(std::string("setboard ") + kMateIn3);
  s.Send("analyze");
  s.WaitFor(std::regex("^" + std::to_string(kMateFromDepth) + " "), kSearchDeadline);
  s.Send("exit");
  s.Send("go");
  const std::string text = s.WaitFor(kMove, kSearchDeadline);
  std::vector<std::string> shown;
  std::smatch m;
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, m, kProtocolLine)) shown = Words(m[3]);
  ASSERT_GE(shown.size(), 2u) << text;
  ASSERT_EQ(Captured(text, kMove), shown[0]) << text;
  s.WaitFor(std::regex("^\\d+ -?\\d+ \\d+ \\d+ " + std::regex_replace(shown[1], std::regex("\\+"), "\\+") + "( |$)"),
            kSearchDeadline);
  s.Send("force");
  EXPECT_EQ(s.Close(), 0);
}
