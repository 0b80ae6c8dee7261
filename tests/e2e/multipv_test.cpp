// End-to-end: several lines at once under UCI (MultiPV, searchmoves) and in XBoard's analysis (MultiPV, exclude and include), and games that still search one line.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "e2e/uci_check.h"
#include "fixtures.h"
#include "globals.h"
#include "notation.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const seconds kSearchDeadline(60);

const std::regex kBestMove("^bestmove (\\S+)");
const std::regex kMultiPvLine(
    "^info depth (\\d+) seldepth \\d+ multipv (\\d+) score (cp|mate) (-?\\d+) nodes \\d+ nps \\d+ time \\d+ "
    "hashfull \\d+ pv ((?: ?[a-h][1-8][a-h][1-8][nbrq]?)+)$");
// ply score time nodes pv: the first move without the mark of a bound.
const std::regex kProtocolLine("^(\\d+) (-?\\d+) \\d+ (\\d+) ([^ !?]+)(.*)$");
// The last line of a search's statistics, which only the log shows after xboard.
const std::regex kStatisticsEnd("^prunes ==> ");

// Black's queen goes to h4 (h5h4), where White takes it (Nxh4).
const char* const kBeforeTheQueenMoves = "rnb1kbnr/pppp1ppp/8/4p2q/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2";
const char* const kMiddlegame = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";
// The lines trade places as they deepen (the best of one depth is the
// second's move of the one before), and one of them takes en passant.
const char* const kLinesTradePlaces = "4kbnr/1p4pp/p3p3/3rNp2/N3p3/8/PPP1KPPP/R1B4R w k - 2 11";
// Black in check, with two replies.
const char* const kTwoReplies = "R6k/8/8/8/8/8/8/6K1 b - - 0 1";

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A score in one order for both forms: a mate in n (n < 0: mated) above
// (below) every centipawn score, the sooner the further.
int Rank(const std::string& kind, int value) {
  constexpr int kMateRank = 1000000;
  if (kind == "cp") return value;
  return value > 0 ? kMateRank - value : -kMateRank - value;
}

// ---- UCI.

struct UciLine {
  int depth, multipv, rank;
  std::vector<std::string> pv;
};

// Whether the count lines from a repeat those from b: depth, number, score and pv.
bool SameLines(const std::vector<UciLine>& lines, size_t a, size_t b, int count) {
  for (int k = 0; k < count; k++) {
    const UciLine &x = lines[a + k], &y = lines[b + k];
    if (x.depth != y.depth || x.multipv != y.multipv || x.rank != y.rank || x.pv != y.pv) return false;
  }
  return true;
}

// What is wrong with the reply to a go of a search of root, "" when nothing
// is: only lines of several lines, each depth from 1 to depth the lines
// 1 .. count in order, their scores never rising, their first moves
// distinct and among allowed (none: every legal move), every pv legal in
// turn; the bestmove the first line's first move at the last depth.
std::string MultiPvFaults(const Position& root, const std::string& reply, int depth, int count,
                          const std::set<std::string>& allowed) {
  std::vector<UciLine> lines;
  std::string best;
  std::smatch m;
  for (const std::string& line : Lines(reply)) {
    if (std::regex_search(line, m, kBestMove)) best = m[1];
    if (line.rfind("info depth", 0) != 0 || line.find(" currmove ") != std::string::npos) continue;
    if (!std::regex_match(line, m, kMultiPvLine)) return "not a line of several lines: " + line;
    UciLine l{std::stoi(m[1]), std::stoi(m[2]), Rank(m[3], std::stoi(m[4])), Words(m[5])};
    Position pos = root;
    for (const std::string& move : l.pv) {
      Move played = {LegalUciMove(pos, move), 0};
      if (!played.move) return "a pv not legal in turn: " + line;
      ApplyMove(&pos, &played);
    }
    if (!allowed.empty() && !allowed.count(l.pv[0])) return "a first move not allowed: " + line;
    lines.push_back(l);
  }
  // The last depth's lines may come once more, the same but for the nodes
  // and time, when the search counted nodes after them (its helpers' last
  // ones are added as they stop): GUIs take those for the move's.
  const size_t whole = static_cast<size_t>(depth * count);
  if (lines.size() == whole + count && SameLines(lines, whole - count, whole, count)) lines.resize(whole);
  if (lines.size() != whole) return "lines: " + std::to_string(lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const UciLine& l = lines[i];
    const int k = static_cast<int>(i) % count;
    if (l.depth != static_cast<int>(i) / count + 1 || l.multipv != k + 1)
      return "line " + std::to_string(i) + " out of place";
    for (int j = 1; j <= k; j++) {
      if (lines[i - j].pv[0] == l.pv[0]) return "a first move twice at depth " + std::to_string(l.depth);
      if (lines[i - j].rank < l.rank)
        return "a line scores more than the one before at depth " + std::to_string(l.depth);
    }
  }
  if (best != lines[lines.size() - count].pv[0]) return "the bestmove is not the first line's: " + best;
  return "";
}

void OpenUci(Session& s) {
  s.Send("uci");
  s.Send("setoption name OwnBook value false");
  s.Send("isready");
  s.WaitFor("readyok");
}

std::string Go(Session& s, const std::string& position, const std::string& go) {
  s.Send(position);
  s.Send(go);
  return s.WaitFor(kBestMove, kSearchDeadline);
}

// ---- XBoard.

struct ThinkingLine {
  int depth, score;
  unsigned long long nodes;
  std::string first, line;
};

std::vector<ThinkingLine> Thinking(const std::string& text) {
  std::vector<ThinkingLine> lines;
  std::smatch m;
  for (const std::string& line : Lines(text))
    if (std::regex_match(line, m, kProtocolLine))
      lines.push_back({std::stoi(m[1]), std::stoi(m[2]), std::stoull(m[3]), m[4], line});
  return lines;
}

void Greet(Session& s) {
  for (const char* line : {"xboard", "protover 2", "post"}) s.Send(line);
  s.WaitFor("done=1");
}

// Waits until the log holds the statistics of searches searches in all, then
// returns the output since the last call (a pong makes sure it is all read).
std::string SearchesOutput(Session& s, int searches, size_t* read) {
  EXPECT_NE(WaitForLogLine(s, kStatisticsEnd, searches), "") << "search " << searches << "\n" << s.Output();
  s.Send("ping " + std::to_string(searches));
  s.WaitFor("pong " + std::to_string(searches));
  const std::string text = s.Output().substr(*read);
  *read = s.Output().size();
  return text;
}

// What is wrong with an analysis to depth of count lines, "" when nothing
// is: each depth's count lines one after the other, their scores never
// rising, their first moves distinct.
std::string AnalysisFaults(const std::vector<ThinkingLine>& lines, int depth, int count) {
  if (lines.size() != static_cast<size_t>(depth * count)) return "lines: " + std::to_string(lines.size());
  for (size_t i = 0; i < lines.size(); i++) {
    const int k = static_cast<int>(i) % count;
    if (lines[i].depth != static_cast<int>(i) / count + 1) return "out of place: " + lines[i].line;
    for (int j = 1; j <= k; j++)
      if (lines[i - j].first == lines[i].first || lines[i - j].score < lines[i].score)
        return "out of order or twice: " + lines[i].line;
  }
  return "";
}

}  // namespace

TEST(MultiPv, UciLinesOfEachDepthAreTheBestMovesInOrder) {
  struct Case {
    std::string position;
    int lines;
    const char* go;
    int depth, expected;  // the deepest iteration, and the lines of each
    std::set<std::string> allowed;
    int threads = 1;
  } cases[] = {
      {"position startpos", 3, "go depth 6", 6, 3, {}},
      {(std::string("position fen ") + kMiddlegame).c_str(), 4, "go depth 5", 5, 4, {}},
      {"position startpos", 256, "go depth 2", 2, 20, {}},
      {"position fen R6k/8/8/8/8/8/8/6K1 b - - 0 1", 5, "go depth 4", 4, 2, {}},
      {(std::string("position fen ") + kLinesTradePlaces).c_str(), 4, "go depth 6", 6, 4, {}},
      {"position startpos", 2, "go depth 4 searchmoves a2a3 h2h3 b1a3 g1h3", 4, 2, {"a2a3", "h2h3", "b1a3", "g1h3"}},
      {"position startpos", 3, "go searchmoves e2e4 d2d4 depth 3", 3, 2, {"e2e4", "d2d4"}},
      {"position startpos moves e2e4 e7e5", 3, "go depth 6", 6, 3, {}, 2},
  };
  EnsureTables();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position + ", MultiPV " + std::to_string(c.lines) + ", " + c.go);
    Session s(VANTREL_BIN);
    OpenUci(s);
    s.Send("setoption name MultiPV value " + std::to_string(c.lines));
    s.Send("setoption name Threads value " + std::to_string(c.threads));
    const std::string reply = Go(s, c.position, c.go);
    Position root{};
    ASSERT_TRUE(ReadUciPosition(SplitWords(c.position), &root));
    EXPECT_EQ(MultiPvFaults(root, reply, c.depth, c.expected, c.allowed), "") << reply;
    EXPECT_EQ(s.Close(), 0);
  }
}

TEST(MultiPv, UciOptionTakesOneTo256AndGamesSearchOneLine) {
  Session s(VANTREL_BIN);
  OpenUci(s);
  s.Send("setoption name MultiPV value 2");
  for (const char* bad : {"0", "257", "-1", "x", "1.5", "3 4", ""}) {
    s.Send(std::string("setoption name MultiPV value ") + bad);
    s.Send("isready");
    const std::string text = s.WaitFor("readyok");
    EXPECT_TRUE(HasLines(text, std::string("info string MultiPV takes a number from 1 to 256, not ") + bad + "\n"))
        << text;
  }
  // The bad values left the setting as it was.
  const Position start = FromFen(kStart);
  std::string reply = Go(s, "position startpos", "go depth 3");
  EXPECT_EQ(MultiPvFaults(start, reply, 3, 2, {}), "") << reply;
  // A game's move under a clock searches one line, the way of MultiPV 1.
  reply = Go(s, "position startpos", "go wtime 3000 btime 3000 winc 0 binc 0");
  EXPECT_EQ(reply.find("multipv"), std::string::npos) << reply;
  EXPECT_TRUE(HasLine(reply, std::regex("^info depth 1 seldepth \\d+ score "))) << reply;
  // Names in any case; 1 is the one line of a search as it was.
  s.Send("setoption name multipv value 1");
  reply = Go(s, "position startpos", "go depth 3");
  EXPECT_EQ(reply.find("multipv"), std::string::npos) << reply;
  EXPECT_TRUE(HasLine(reply, std::regex("^info depth 3 seldepth \\d+ score "))) << reply;
  EXPECT_EQ(s.Close(), 0);
}

TEST(MultiPv, XBoardAnalysisShowsTheLinesOfEachDepthInOrder) {
  Session s(VANTREL_BIN);
  Greet(s);
  size_t read = s.Output().size();
  for (const std::string& line : {std::string("option MultiPV=3"), std::string("sd 5"),
                                  std::string("setboard ") + kMiddlegame, std::string("analyze")})
    s.Send(line);
  EXPECT_EQ(AnalysisFaults(Thinking(SearchesOutput(s, 1, &read)), 5, 3), "") << s.Output();
  // A new setting starts the analysis again with it; out of range, it changes nothing.
  s.Send("option MultiPV=2");
  EXPECT_EQ(AnalysisFaults(Thinking(SearchesOutput(s, 2, &read)), 5, 2), "") << s.Output();
  for (const char* bad : {"option MultiPV=0", "option MultiPV=257", "option MultiPV=x", "option MultiPV"}) s.Send(bad);
  // Fewer moves than lines: as many lines as moves.
  s.Send(std::string("setboard ") + kTwoReplies);
  EXPECT_EQ(AnalysisFaults(Thinking(SearchesOutput(s, 3, &read)), 5, 2), "") << s.Output();
  s.Send("exit");
  EXPECT_EQ(s.Close(), 0);
}

TEST(MultiPv, ExcludedMovesLeaveTheAnalysisUntilIncluded) {
  Session s(VANTREL_BIN);
  Greet(s);
  size_t read = s.Output().size();
  int searches = 0;
  // Every analysis ends at depth 5; each change starts a new one.
  auto analysis = [&] { return Thinking(SearchesOutput(s, ++searches, &read)); };
  auto firsts = [](const std::vector<ThinkingLine>& lines) {
    std::set<std::string> moves;
    for (const ThinkingLine& l : lines) moves.insert(l.first);
    return moves;
  };
  for (const std::string& line :
       {std::string("sd 5"), std::string("setboard ") + kBeforeTheQueenMoves, std::string("analyze")})
    s.Send(line);
  analysis();
  s.Send("usermove h5h4");
  std::vector<ThinkingLine> lines = analysis();
  ASSERT_FALSE(lines.empty());
  ASSERT_EQ(lines.back().first, "Nxh4") << s.Output();
  s.Send("exclude f3h4");
  lines = analysis();
  EXPECT_EQ(lines.size() >= 5 ? lines.back().depth : 0, 5) << s.Output();
  EXPECT_EQ(firsts(lines).count("Nxh4"), 0u) << s.Output();
  // Every move out: nothing is searched, until one is put back.
  s.Send("exclude all");
  s.Send("ping 100");
  s.WaitFor("pong 100");
  s.Pause(milliseconds(300));
  EXPECT_TRUE(Thinking(s.Output().substr(read)).empty()) << s.Output();
  s.Send("include b1c3");
  lines = analysis();
  EXPECT_EQ(firsts(lines), std::set<std::string>{"Nc3"}) << s.Output();
  s.Send("include all");
  lines = analysis();
  EXPECT_EQ(lines.back().first, "Nxh4") << s.Output();
  // A move no longer out changes nothing; one that is no legal move is refused.
  s.Send("include f3h4");
  s.Send("exclude e2e5");
  s.WaitFor("Error (illegal move): exclude e2e5");
  // The position reached again after a take-back has all its moves again.
  s.Send("exclude f3h4");
  EXPECT_EQ(firsts(analysis()).count("Nxh4"), 0u) << s.Output();
  s.Send("undo");
  analysis();
  s.Send("usermove h5h4");
  EXPECT_EQ(analysis().back().first, "Nxh4") << s.Output();
  s.Send("exit");
  EXPECT_EQ(s.Close(), 0);
}

// With MultiPV set, a game's search is the one of one line, node for node.
TEST(MultiPv, XBoardGamesSearchOneLine) {
  std::vector<std::string> shown[2];
  for (int lines : {1, 3}) {
    Session s(VANTREL_BIN);
    Greet(s);
    for (const std::string& line : {"option MultiPV=" + std::to_string(lines), std::string("new"), std::string("sd 5"),
                                    std::string("setboard ") + kMiddlegame, std::string("go")})
      s.Send(line);
    for (const ThinkingLine& l : Thinking(s.WaitFor(kMove, kSearchDeadline)))
      shown[lines / 3].push_back(std::to_string(l.depth) + " " + std::to_string(l.score) + " " +
                                 std::to_string(l.nodes) + " " + l.first);
    EXPECT_EQ(s.Close(), 0);
  }
  EXPECT_FALSE(shown[0].empty());
  EXPECT_EQ(shown[0], shown[1]);
}
