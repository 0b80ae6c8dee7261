// End-to-end: UCI sessions: the handshake, go and its info lines, stop and ponderhit, limits and clocks, positions, options, bad input, and the bench searched through go depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "attack.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "e2e/signature.h"
#include "e2e/uci_check.h"
#include "fixtures.h"
#include "globals.h"
#include "legal.h"
#include "position.h"
#include "time.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

const std::string kUciReply = "id name Vantrel " VANTREL_VERSION
                              "\n"
                              "id author the Vantrel developers\n"
                              "option name Hash type spin default 128 min 0 max 2047\n"
                              "option name Clear Hash type button\n"
                              "option name Threads type spin default 1 min 1 max " +
                              std::to_string(MachineCores()) +
                              "\n"
                              "option name Ponder type check default false\n"
                              "option name OwnBook type check default true\n"
                              "option name Move Overhead type spin default 150 min 0 max 5000\n"
                              "option name MultiPV type spin default 1 min 1 max 256\n"
                              "option name UCI_LimitStrength type check default false\n"
                              "option name UCI_Elo type spin default 2250 min 1000 max 2250\n"
                              "uciok\n";
// What a session in a directory with a book prints before the first command.
const std::string kHeadWithBook = kBanner + kHashLine;

const std::regex kReadyOk("^readyok$");
const std::regex kBestMove("^bestmove (\\S+)(?: ponder (\\S+))?$");
const std::regex kAnyInfoDepth("^info depth [1-9]");
// The one form of the lines a search reports.
const std::regex kInfoLine(
    "^info depth (\\d+) seldepth (\\d+) score (cp -?\\d+|mate -?[1-9]\\d*)( lowerbound| upperbound)? "
    "nodes (\\d+) nps (\\d+) time (\\d+) hashfull (\\d+) pv((?: [a-h][1-8][a-h][1-8][nbrq]?)+)$");
// The progress of a long search, after its first second: the root move it
// searches now, and the nodes so far.
const std::regex kCurrMove("^info depth (\\d+) currmove ([a-h][1-8][a-h][1-8][nbrq]?) currmovenumber (\\d+)$");
const std::regex kNodesLine("^info nodes (\\d+) nps (\\d+) time (\\d+) hashfull (\\d+)$");
constexpr int kProgressMs = 1000;

// Positions. kCastles is a board alone, where both sides may castle either
// way: the fields that follow it say who moves.
const char* const kMiddlegame = "position fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9";
const std::string kCastles = "position fen r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R";
const char* const kPromotion = "position fen 8/4P1k1/8/8/8/8/8/K7 w - - 0 1";
const char* const kMateInOne = "position fen 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";  // Ra8#
const char* const kMated = "position fen R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1";
const char* const kStalemate = "position fen k7/8/1K6/8/8/8/8/1R6 b - - 0 1";
const char* const kSingleMove = "position fen 7k/8/8/p7/8/P7/5q2/7K w - - 0 1";  // a3a4 only
// After 1.e4: Black to move, where no move of White's is legal.
const char* const kAfterE4 = "position startpos moves e2e4";

// Waits that only a hang or a crash can exceed, in the slowest builds too.
const seconds kSearchDeadline(60);
// How long the engine is watched for a bestmove that must not come yet.
const milliseconds kQuietWatch(500);
// A stop, or a ponderhit under a clock whose budget is spent, is answered
// within a few milliseconds; the bound leaves room for a crowded machine
// and the sanitized builds.
constexpr double MAX_ANSWER_MS = 500;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

// ---- The board, kept here with the engine's move rules; the text of a move
// is written from its squares and piece (UciMoveText of the session check),
// not by the engine's writer.

// The legal move of pos that UCI writes so, else 0.
int LegalMove(const Position& pos, const std::string& text) {
  for (int move : LegalMoves(pos))
    if (UciMoveText(move) == text) return move;
  return 0;
}

bool PlayUci(Position* pos, const std::string& text) {
  Move m = {LegalMove(*pos, text), 0};
  if (!m.move) return false;
  ApplyMove(pos, &m);
  return true;
}

bool InCheck(const Position& pos) {
  return Attacked(&pos, pos.player == WHITE ? pos.white_king : pos.black_king, !pos.player);
}

// The board a position command sets up: its FEN read by the engine's
// set-up, its moves by their coordinates.
Position BoardOf(const std::string& command) {
  EnsureTables();
  std::istringstream in(command);
  std::string word, fen;
  in >> word >> word;
  if (word == "startpos") fen = kStart;
  while (in >> word && word != "moves") fen += (fen.empty() ? "" : " ") + word;
  Position pos{};
  if (!SetPosition(&pos, fen.c_str())) ADD_FAILURE() << "the test's board refuses " << command;
  while (in >> word)
    if (!PlayUci(&pos, word)) ADD_FAILURE() << "the test's board finds " << word << " illegal in " << command;
  return pos;
}

// ---- Reading a session.

// Starts the session: uci answered.
void Open(Session& s) {
  s.Send("uci");
  s.WaitFor(std::regex("^uciok$"));
}

// isready answered; returns the lines that came before readyok.
std::vector<std::string> Sync(Session& s, seconds deadline = seconds(30)) {
  s.Send("isready");
  std::vector<std::string> lines = Lines(s.WaitFor(kReadyOk, deadline));
  if (!lines.empty()) lines.pop_back();
  return lines;
}

// A new game, its tables cleared and so brought into memory: a first search
// that touched their pages would stall on that far longer than its clock.
void NewGame(Session& s) {
  s.Send("ucinewgame");
  EXPECT_EQ(Joined(Sync(s)), "");
}

// The first line of out that is not one of the start-up lines (head) or,
// after them, of UCI's replies; "" when there is none.
std::string NonUciLine(const std::string& out, const std::string& head) {
  if (!StartsWith(out, head + "id name ")) return "the output does not start with the start-up lines and id name";
  if (!out.empty() && out.back() != '\n') return "an unfinished last line: " + LastLine(out);
  static const char* const kPrefixes[] = {"id ", "option ", "info ", "bestmove "};
  for (const std::string& line : Lines(out.substr(head.size()))) {
    if (line == "uciok" || line == "readyok") continue;
    if (std::none_of(std::begin(kPrefixes), std::end(kPrefixes), [&](const char* p) { return StartsWith(line, p); }))
      return line;
  }
  return "";
}

// Ends the session with quit: status 0, and nothing but UCI's lines after the start-up lines.
void Quit(Session& s, const std::string& head = kHead) {
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(NonUciLine(s.Output(), head), "") << s.Output();
}

// What a go printed, up to its bestmove.
struct GoReply {
  std::vector<std::string> lines;  // the bestmove line last
  std::string best, ponder;        // empty when no bestmove came
};

GoReply ReadGoReply(Session& s, seconds deadline = kSearchDeadline) {
  GoReply r;
  r.lines = Lines(s.WaitFor(kBestMove, deadline));
  std::smatch m;
  if (!r.lines.empty() && std::regex_match(r.lines.back(), m, kBestMove)) {
    r.best = m[1];
    r.ponder = m[2];
  }
  return r;
}

GoReply Go(Session& s, const std::string& position, const std::string& go, seconds deadline = kSearchDeadline) {
  s.Send(position);
  s.Send(go);
  return ReadGoReply(s, deadline);
}

struct Info {
  int depth = 0, seldepth = 0, hashfull = 0;
  std::string score;  // "cp X" or "mate N"
  bool bound = false;
  unsigned long long nodes = 0, time = 0;
  std::vector<std::string> pv;
};

bool ReadInfo(const std::string& line, Info* info) {
  std::smatch m;
  if (!std::regex_match(line, m, kInfoLine)) return false;
  info->depth = std::stoi(m[1]);
  info->seldepth = std::stoi(m[2]);
  info->score = m[3];
  info->bound = m[4].length() > 0;
  info->nodes = std::stoull(m[5]);
  info->time = std::stoull(m[7]);
  info->hashfull = std::stoi(m[8]);
  std::istringstream pv(m[9]);
  for (std::string move; pv >> move;) info->pv.push_back(move);
  return true;
}

// The search's lines (readyok lines passed over), which must all be info lines of the full form.
std::vector<Info> Infos(const GoReply& r) {
  std::vector<Info> infos;
  for (size_t i = 0; i + 1 < r.lines.size(); i++) {
    Info info;
    if (ReadInfo(r.lines[i], &info)) infos.push_back(info);
  }
  return infos;
}

std::string BestMoveFaults(const Position& root, const GoReply& r) {
  if (r.best == "0000") return LegalMoves(root).empty() ? "" : "bestmove 0000 where there are legal moves";
  Position after = root;
  if (!PlayUci(&after, r.best)) return "the bestmove is not legal: " + r.lines.back();
  if (!r.ponder.empty() && !LegalMove(after, r.ponder)) return "the ponder move is not legal: " + r.lines.back();
  return "";
}

std::string InfoFaults(const Position& root, const std::string& line, const Info& info, const Info* before) {
  if (info.depth < 1 || info.seldepth < info.depth || info.hashfull > 1000) return "figures out of range: " + line;
  if (info.bound && info.pv.size() != 1) return "a bound with more than its move: " + line;
  if (before && (info.depth < before->depth || info.nodes < before->nodes || info.time < before->time))
    return "figures going back: " + line;
  Position pos = root;
  for (const std::string& move : info.pv)
    if (!PlayUci(&pos, move)) return "the pv move " + move + " is not legal in turn: " + line;
  return "";
}

// What is wrong with a progress line of a search of root, "" when nothing
// is: a legal root move numbered within the root's moves, or a count of
// nodes; neither before the search's first second.
std::string ProgressFaults(const Position& root, const std::string& line) {
  std::smatch m;
  if (std::regex_match(line, m, kCurrMove)) {
    const int number = std::stoi(m[3]);
    if (!LegalMove(root, m[2]) || number < 1 || number > static_cast<int>(LegalMoves(root).size()))
      return "not a root move: " + line;
    return "";
  }
  if (!std::regex_match(line, m, kNodesLine)) return "not an info line of the full form: " + line;
  if (std::stoull(m[3]) < kProgressMs || std::stoi(m[4]) > 1000) return "figures out of range: " + line;
  return "";
}

// What is wrong with a go's reply on the board it searched, "" when nothing
// is: every line an info line of the full form whose figures never go back
// and whose pv is legal in turn, or a progress line, the bestmove the last
// line's first move, legal, with a legal ponder move. Where no move is
// legal: the score line of mate or stalemate, then bestmove 0000.
std::string GoFaults(const Position& root, const GoReply& r) {
  if (r.best.empty()) return "no bestmove";
  std::vector<std::string> lines;
  for (size_t i = 0; i + 1 < r.lines.size(); i++)
    if (r.lines[i] != "readyok") lines.push_back(r.lines[i]);
  if (LegalMoves(root).empty()) {
    const std::string score = InCheck(root) ? "info depth 0 score mate 0" : "info depth 0 score cp 0";
    return Joined(lines) == score + "\n" && r.best == "0000" ? "" : "no move: expected " + score + ", bestmove 0000";
  }
  std::vector<Info> infos;
  for (const std::string& line : lines) {
    Info info;
    std::string fault;
    if (!ReadInfo(line, &info))
      fault = ProgressFaults(root, line);
    else if ((fault = InfoFaults(root, line, info, infos.empty() ? nullptr : &infos.back())).empty())
      infos.push_back(info);
    if (!fault.empty()) return fault;
  }
  if (!infos.empty() && infos.back().pv[0] != r.best) return "the bestmove is not the last line's: " + r.lines.back();
  return BestMoveFaults(root, r);
}

// Checks a go's reply, and that nothing (a second bestmove) follows it.
void ExpectGoodReply(Session& s, const std::string& position, const GoReply& r) {
  EXPECT_EQ(GoFaults(BoardOf(position), r), "") << position << "\n" << Joined(r.lines);
  EXPECT_EQ(Joined(Sync(s)), "") << position;
}

std::string LogOf(const Session& s) { return ReadFile(s.Dir() + "/logfile.00"); }

// The last line of the log that starts with head, "" when there is none.
std::string LastLogLine(const Session& s, const std::string& head) {
  std::string found;
  for (const std::string& line : Lines(LogOf(s)))
    if (StartsWith(line, head)) found = line;
  return found;
}

int CountLogLines(const Session& s, const std::string& head) {
  const std::vector<std::string> lines = Lines(LogOf(s));
  return static_cast<int>(
      std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return StartsWith(l, head); }));
}

}  // namespace

TEST(Uci, HandshakeReadyAndTheEndOfTheSession) {
  for (const char* program : kBothPrograms) {
    for (bool quit : {true, false}) {
      for (bool searching : {false, true}) {
        SCOPED_TRACE(std::string(program) + (quit ? ", quit" : ", end of input") + (searching ? ", searching" : ""));
        Session s(program);
        s.Send("uci");
        s.Send("isready");
        s.WaitFor(kReadyOk);
        EXPECT_EQ(s.Output(), kHead + kUciReply + "readyok\n");
        if (searching) {
          s.Send("position startpos");
          s.Send("go infinite");
          s.WaitFor(kAnyInfoDepth);
        }
        const std::string before = s.Output();
        // At once, whatever the engine is doing, and without a word more.
        EXPECT_EQ(quit ? s.Close(seconds(10)) : s.EndInput(seconds(10)), 0);
        if (!searching) {
          EXPECT_EQ(s.Output(), before);
        }
        EXPECT_EQ(NonUciLine(s.Output(), kHead), "") << s.Output();
      }
    }
  }
}

// The defaults are the session's start: options set since do not change them.
TEST(Uci, ARepeatedUciShowsTheSameDefaults) {
  Session s(VANTREL_BIN);
  const std::string threads = "setoption name Threads value " + std::to_string(MachineCores());
  for (const std::string& line :
       {std::string("uci"), std::string("setoption name Hash value 16"),
        std::string("setoption name OwnBook value false"), std::string("setoption name Ponder value true"), threads,
        std::string("uci"), std::string("isready")})
    s.Send(line);
  s.WaitFor(kReadyOk);
  EXPECT_EQ(s.Output(), kHead + kUciReply + kUciReply + "readyok\n");
  EXPECT_EQ(s.Close(seconds(10)), 0);
}

TEST(Uci, GoDepthReportsLegalLinesAndOneLegalBestMove) {
  struct Case {
    std::string position, go, best;  // best: the move expected, when there is only one good one
  } cases[] = {
      {"position startpos", "go depth 5", ""},
      {"position startpos moves e2e4 e7e5 g1f3 b8c6", "go depth 5", ""},
      {kMiddlegame, "go depth 5", ""},
      {kCastles + " w KQkq - 0 1", "go depth 4", ""},
      {kCastles + " b KQkq - 0 1", "go depth 4", ""},
      {kPromotion, "go depth 5", "e7e8q"},
      {"position fen k7/8/8/8/8/8/4p3/K7 b - - 0 1", "go depth 5", "e2e1q"},
      {kMateInOne, "go depth 3", "a1a8"},
  };
  Session s(VANTREL_BIN);
  Open(s);
  NewGame(s);
  for (const Case& c : cases) {
    GoReply r = Go(s, c.position, c.go);
    ExpectGoodReply(s, c.position, r);
    if (!c.best.empty()) {
      EXPECT_EQ(r.best, c.best) << c.position;
    }
    std::vector<Info> infos = Infos(r);
    ASSERT_FALSE(infos.empty()) << c.position;
    // A mate found ends the search before the depth asked for.
    if (!StartsWith(infos.back().score, "mate")) {
      EXPECT_EQ("go depth " + std::to_string(infos.back().depth), c.go) << c.position;
    }
  }
  Quit(s);
}

TEST(Uci, SearchmovesRestrictTheRootToTheMovesListed) {
  // Castling and promotions written as UCI writes them, en passant taken.
  struct Case {
    std::string position, go;
    std::set<std::string> allowed;
  } cases[] = {
      {"position startpos", "go depth 4 searchmoves a2a3 h2h3", {"a2a3", "h2h3"}},
      {"position startpos", "go searchmoves b1a3 g1h3 depth 3", {"b1a3", "g1h3"}},
      {kCastles + " w KQkq - 0 1", "go depth 3 searchmoves e1g1 e1c1", {"e1g1", "e1c1"}},
      {kCastles + " b KQkq - 0 1", "go depth 3 searchmoves e8g8 e8c8", {"e8g8", "e8c8"}},
      {kPromotion, "go depth 3 searchmoves e7e8r e7e8b", {"e7e8r", "e7e8b"}},
      {kPromotion, "go depth 3 searchmoves e7e8n", {"e7e8n"}},
      {"position startpos moves e2e4 a7a6 e4e5 d7d5", "go depth 3 searchmoves e5d6 a2a3", {"e5d6", "a2a3"}},
  };
  Session s(VANTREL_BIN);
  Open(s);
  for (const Case& c : cases) {
    GoReply r = Go(s, c.position, c.go);
    ExpectGoodReply(s, c.position, r);
    EXPECT_EQ(c.allowed.count(r.best), 1u) << c.go << "\n" << Joined(r.lines);
    for (const Info& info : Infos(r)) EXPECT_EQ(c.allowed.count(info.pv[0]), 1u) << c.go << "\n" << Joined(r.lines);
  }
  Quit(s);
}

TEST(Bench, SignatureOfGoDepthSearches) {
  // The bench's positions, as the bench itself lists them.
  RunResult bench = RunProgram(VANTREL_BIN, "bench=1", "", ScratchDir());
  const std::regex position("^bench position \\d+/\\d+: ([1-8pnbrqkPNBRQK/]+ [wb] .+)$");
  std::vector<std::string> fens;
  for (const std::string& line : Lines(bench.out)) {
    std::smatch m;
    if (std::regex_match(line, m, position)) fens.push_back(m[1]);
  }
  ASSERT_EQ(fens.size(), 11u) << bench.out;

  Session s(VANTREL_BIN);
  Open(s);
  s.Send("setoption name OwnBook value false");
  long long nodes = 0;
  for (const std::string& fen : fens) {
    s.Send("ucinewgame");
    GoReply r = Go(s, "position fen " + fen, "go depth 9", seconds(110));
    std::vector<Info> infos = Infos(r);
    ASSERT_FALSE(infos.empty()) << fen << "\n" << Joined(r.lines);
    // A mate found ends the search sooner.
    if (!StartsWith(infos.back().score, "mate")) {
      EXPECT_EQ(infos.back().depth, 9) << fen;
    }
    nodes += static_cast<long long>(infos.back().nodes);
  }
  EXPECT_EQ(nodes, kBenchSignature);
  Quit(s);
}

TEST(Uci, StopEndsAnInfiniteSearchAtOnceAndIsReadyIsAnsweredDuringIt) {
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Open(s);
    NewGame(s);
    s.Send(kMiddlegame);
    s.Send("go infinite");
    std::string text = s.WaitFor(kAnyInfoDepth);
    const Clock::time_point asked = Clock::now();
    s.Send("isready");
    text += s.WaitFor(kReadyOk, seconds(10));
    const double ready_ms = MsSince(asked);
    s.Pause(kQuietWatch);
    EXPECT_EQ(s.Output().find("bestmove"), std::string::npos) << s.Output();
    const Clock::time_point stopped = Clock::now();
    s.Send("stop");
    GoReply r = ReadGoReply(s, seconds(10));
    const double stop_ms = MsSince(stopped);
    const std::vector<std::string> before = Lines(text);
    r.lines.insert(r.lines.begin(), before.begin(), before.end());
    ExpectGoodReply(s, kMiddlegame, r);
    std::printf("%s: isready answered in %.1f ms during the search, stop in %.1f ms\n", program, ready_ms, stop_ms);
    EXPECT_LT(ready_ms, MAX_ANSWER_MS);
    EXPECT_LT(stop_ms, MAX_ANSWER_MS);
    // A second stop finds nothing to stop.
    s.Send("stop");
    EXPECT_EQ(Joined(Sync(s)), "");
    Quit(s);
  }
}

// A long search tells the GUI, after its first second and at most once a
// second each, which root move it searches (numbered in the iteration's
// order, the first the best so far) and how many nodes it has searched.
// Helper threads print none of it.
TEST(Uci, ALongSearchReportsItsProgressAtMostOnceASecond) {
  std::vector<int> thread_counts = {1};
  if (MachineCores() >= 4) thread_counts.push_back(4);
  for (int threads : thread_counts) {
    SCOPED_TRACE(threads);
    Session s(VANTREL_BIN);
    Open(s);
    s.Send("setoption name Threads value " + std::to_string(threads));
    s.Send(kMiddlegame);
    s.Send("go infinite");
    std::string text = s.WaitFor(kCurrMove, kSearchDeadline);
    text += s.WaitFor(kNodesLine, kSearchDeadline);
    s.Send("stop");
    GoReply r = ReadGoReply(s);
    const std::vector<std::string> before_stop = Lines(text);
    r.lines.insert(r.lines.begin(), before_stop.begin(), before_stop.end());
    const Position root = BoardOf(kMiddlegame);
    EXPECT_EQ(GoFaults(root, r), "") << Joined(r.lines);
    // In the order printed: the last full line, the time of the last line
    // that has one, of the last count of nodes, and whether progress came.
    Info last;
    unsigned long long time = 0, nodes_time = 0;
    bool progress = false;
    for (const std::string& line : r.lines) {
      std::smatch m;
      Info info;
      if (ReadInfo(line, &info)) {
        EXPECT_GE(info.time, time) << line;
        EXPECT_TRUE(!progress || info.time >= kProgressMs) << line;
        time = info.time;
        last = info;
      } else if (std::regex_match(line, m, kNodesLine)) {
        const unsigned long long t = std::stoull(m[3]);
        EXPECT_GE(t, time) << line;
        EXPECT_TRUE(nodes_time == 0 || t >= nodes_time + kProgressMs) << line;
        time = nodes_time = t;
        progress = true;
      } else if (std::regex_match(line, m, kCurrMove)) {
        const int depth = std::stoi(m[1]);
        EXPECT_TRUE(depth == last.depth || depth == last.depth + 1) << line;
        EXPECT_TRUE(m[3] != "1" || (!last.pv.empty() && m[2] == last.pv[0])) << line;
        progress = true;
      }
    }
    EXPECT_TRUE(progress) << Joined(r.lines);
    Quit(s);
  }
}

TEST(Uci, PonderSearchesWaitForPonderHitOrStop) {
  // Pondering with this clock, the budget (a tenth of it at most) is spent
  // by the time ponderhit comes: the move must follow at once.
  const std::string clock = " wtime 2000 btime 2000";
  struct Case {
    std::string position, go, end, best;  // best: the move expected, when there is only one
  } cases[] = {
      {kAfterE4, "go ponder" + clock, "ponderhit", ""},
      {kAfterE4, "go ponder" + clock, "stop", ""},
      {kAfterE4, "go ponder depth 3", "ponderhit", ""},
      // A mate found, or a single legal move, still waits for the GUI.
      {kMateInOne, "go ponder" + clock, "ponderhit", "a1a8"},
      {kSingleMove, "go ponder" + clock, "ponderhit", "a3a4"},
      {kMated, "go ponder", "stop", "0000"},
  };
  ASSERT_EQ(LegalMoves(BoardOf(kSingleMove)).size(), 1u);
  for (const char* program : kBothPrograms) {
    Session s(program);
    Open(s);
    NewGame(s);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ": " + c.position + ", " + c.go + ", " + c.end);
      s.Send(c.position);
      s.Send(c.go);
      const size_t from = s.Output().size();
      s.Pause(kQuietWatch);
      EXPECT_EQ(s.Output().find("bestmove", from), std::string::npos) << s.Output().substr(from);
      const Clock::time_point ended = Clock::now();
      s.Send(c.end);
      GoReply r = ReadGoReply(s, seconds(10));
      const double ms = MsSince(ended);
      ExpectGoodReply(s, c.position, r);
      if (!c.best.empty()) {
        EXPECT_EQ(r.best, c.best);
      }
      std::printf("%s: %s after %s in %.1f ms\n", program, c.end.c_str(), c.go.c_str(), ms);
      EXPECT_LT(ms, MAX_ANSWER_MS);
    }
    Quit(s);
  }
}

TEST(Uci, MovetimeNodesMateAndDepthEndTheSearch) {
  Session s(VANTREL_BIN);
  Open(s);
  NewGame(s);

  // No iteration starts after half the limit (the time less the overhead of
  // 150 ms), none goes on past it: the move comes by the time asked for, but
  // for a small slack, and not long before.
  const Clock::time_point asked = Clock::now();
  GoReply r = Go(s, kMiddlegame, "go movetime 1000");
  const double ms = MsSince(asked);
  ExpectGoodReply(s, kMiddlegame, r);
  std::printf("go movetime 1000 answered in %.1f ms\n", ms);
  EXPECT_GE(ms, 400);
  EXPECT_LE(ms, 1250);

  // The count is checked every TIME_CHECK_NODES nodes; the last line gives the final count.
  for (unsigned long long most : {5000ULL, 60000ULL}) {
    r = Go(s, kMiddlegame, "go nodes " + std::to_string(most));
    ExpectGoodReply(s, kMiddlegame, r);
    std::vector<Info> infos = Infos(r);
    ASSERT_FALSE(infos.empty()) << Joined(r.lines);
    EXPECT_GE(infos.back().nodes, most) << Joined(r.lines);
    EXPECT_LE(infos.back().nodes, most + 2 * TIME_CHECK_NODES) << Joined(r.lines);
  }

  // Kb6 or Kc7, then the rook mates; the search ends with the mate found.
  const std::string mate_in_two = "position fen k7/8/2K5/8/8/8/8/6R1 w - - 0 1";
  r = Go(s, mate_in_two, "go mate 2");
  ExpectGoodReply(s, mate_in_two, r);
  std::vector<Info> infos = Infos(r);
  ASSERT_FALSE(infos.empty()) << Joined(r.lines);
  EXPECT_EQ(infos.back().score, "mate 2") << Joined(r.lines);
  Position end = BoardOf(mate_in_two);
  for (const std::string& move : infos.back().pv) PlayUci(&end, move);
  EXPECT_TRUE(LegalMoves(end).empty() && InCheck(end)) << "the line does not end in mate\n" << Joined(r.lines);

  // The largest mate asked for is searched as deep as any search goes.
  r = Go(s, kMateInOne, "go mate 2147483647");
  ExpectGoodReply(s, kMateInOne, r);
  EXPECT_EQ(r.best, "a1a8");

  r = Go(s, kMiddlegame, "go depth 1");
  ExpectGoodReply(s, kMiddlegame, r);
  infos = Infos(r);
  ASSERT_FALSE(infos.empty()) << Joined(r.lines);
  for (const Info& info : infos) EXPECT_EQ(info.depth, 1) << Joined(r.lines);
  Quit(s);
}

// A limit of no time, no nodes or no depth (a clock run out sent as a
// negative time among them) is answered without stop: a search that stops at
// its first look at the clock (at most a couple of clock checks' nodes), or
// for no depth none at all: the best of the root's ordering, no info line.
TEST(Uci, ZeroAndNegativeLimitsMoveAtOnce) {
  const std::string black = "position fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 3 9";
  struct Case {
    std::string position, go;
    bool no_iteration;
    bool no_time;  // the budget says so in the log
  } cases[] = {
      {kMiddlegame, "go movetime 0", false, true},
      {kMiddlegame, "go movetime -5", false, true},
      {kMiddlegame, "go nodes 0", false, false},
      {kMiddlegame, "go wtime -5 btime -5", false, true},
      {kMiddlegame, "go wtime 0 btime 600000 winc 1000 binc 1000", false, true},
      {black, "go wtime 600000 btime -1", false, true},
      {kMiddlegame, "go depth 0", true, false},
      {kMiddlegame, "go depth -1", true, false},
      {kMiddlegame, "go mate 0", true, false},
      {kMiddlegame, "go depth 0 wtime 600000 btime 600000", true, false},
  };
  Session s(VANTREL_BIN);
  Open(s);
  NewGame(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.go);
    GoReply r = Go(s, c.position, c.go);
    ExpectGoodReply(s, c.position, r);
    const std::vector<Info> infos = Infos(r);
    if (c.no_time) {
      EXPECT_EQ(LastLogLine(s, "no time for the move"), "no time for the move: limit 0 ms");
    }
    if (c.no_iteration) {
      EXPECT_TRUE(infos.empty()) << Joined(r.lines);
    } else if (!infos.empty()) {
      EXPECT_LE(infos.back().nodes, 2ULL * TIME_CHECK_NODES) << Joined(r.lines);
    }
  }
  Quit(s);
}

TEST(Uci, AClockNearlyRunOutIsAnsweredInTime) {
  // The side to move has 100 ms, the other plenty: the budget is the side to move's.
  struct Case {
    std::string position, go;
  } cases[] = {
      {kMiddlegame, "go wtime 100 btime 100"},
      {kMiddlegame, "go wtime 100 btime 600000 winc 0 binc 0"},
      {"position fen r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R b KQ - 3 9", "go wtime 600000 btime 100"},
      {kMiddlegame, "go wtime 100 btime 100 movestogo 1"},
  };
  Session s(VANTREL_BIN);
  Open(s);
  NewGame(s);
  for (const Case& c : cases) {
    const Clock::time_point asked = Clock::now();
    GoReply r = Go(s, c.position, c.go);
    const double ms = MsSince(asked);
    ExpectGoodReply(s, c.position, r);
    std::printf("%s answered in %.1f ms\n", c.go.c_str(), ms);
    EXPECT_LT(ms, 100) << c.position << ", " << c.go;
  }
  Quit(s);
}

TEST(Uci, PositionsWithMovesAndRefusedPositions) {
  Session s(VANTREL_BIN);
  Open(s);
  const std::string game = "position startpos moves e2e4 e7e5 g1f3";
  ExpectGoodReply(s, game, Go(s, game, "go depth 3"));

  // Each refused command is answered with one line. The position set before
  // is the GUI's no longer: until a position is taken, go searches nothing
  // and says why.
  const char* const refused[] = {
      "position startpos moves e2e5",
      "position startpos moves e7e5",
      "position startpos moves e2e4 e2e4",
      "position startpos e2e4",
      "position begin",
      "position",
      "position fen",
      "position fen xyz",
      "position fen 8/8/8/8/8/8/8/8 w - - 0 1",
      // Black, not to move, is in check.
      "position fen 4k3/8/8/8/8/8/8/4R1K1 w - - 0 1",
  };
  for (const char* command : refused) {
    s.Send(kAfterE4);
    s.Send(command);
    const std::vector<std::string> reply = Sync(s);
    ASSERT_EQ(reply.size(), 1u) << command << "\n" << Joined(reply);
    const std::string head = "info string ", tail = "; go searches nothing until a position is taken";
    ASSERT_TRUE(StartsWith(reply[0], head + "position")) << command << "\n" << reply[0];
    ASSERT_TRUE(EndsWith(reply[0], tail)) << command << "\n" << reply[0];
    const std::string why = reply[0].substr(head.size(), reply[0].size() - head.size() - tail.size());
    for (const char* go : {"go depth 1", "go infinite", "go ponder", "go wtime 1000 btime 1000"}) {
      s.Send(go);
      EXPECT_EQ(Joined(ReadGoReply(s).lines),
                "info string go: nothing searched, the last position was refused (" + why + ")\nbestmove 0000\n")
          << command << ", " << go;
    }
    s.Send("ucinewgame");
    s.Send("go depth 1");
    EXPECT_EQ(LastLine(Joined(ReadGoReply(s).lines)), "bestmove 0000") << command << ", ucinewgame";
  }

  // A position sent right behind go is the next search's: the search answers
  // for the position go found.
  for (int i = 0; i < 5; i++) {
    s.Send("position startpos");
    s.Send("go depth 3");
    s.Send(kAfterE4);
    ExpectGoodReply(s, "position startpos", ReadGoReply(s));
    s.Send("go depth 1");
    ExpectGoodReply(s, kAfterE4, ReadGoReply(s));
  }

  Quit(s);
}

TEST(Uci, GamesOverAtTheRoot) {
  // Mate and stalemate have no move; the draws by rule are the GUI's to
  // declare, and the engine still moves.
  const char* const positions[] = {
      kMated,
      kStalemate,
      "position startpos moves g1f3 g8f6 f3g1 f6g8 g1f3 g8f6 f3g1 f6g8",
      "position fen 4k3/8/8/8/8/8/8/4K2R w K - 100 80",
      "position fen 4k3/8/8/8/8/8/8/4K3 w - - 0 1",
  };
  Session s(VANTREL_BIN);
  Open(s);
  for (const char* position : positions) {
    GoReply r = Go(s, position, "go depth 3");
    ExpectGoodReply(s, position, r);
    EXPECT_EQ(r.best == "0000", LegalMoves(BoardOf(position)).empty()) << position << "\n" << Joined(r.lines);
  }
  Quit(s);
}

TEST(Uci, HashResizesTheTablesOnceNoSearchRuns) {
  const std::string k16 = "hash size=16777216, max entries=349525, actual entries=262144";
  const std::string k8 = "hash size=8388608, max entries=174762, actual entries=131072";
  const std::string k4 = "hash size=4194304, max entries=87381, actual entries=65536";
  Session s(VANTREL_BIN);
  Open(s);
  // Names are read in any case.
  for (const auto& [command, line] :
       {std::pair{"setoption name Hash value 16", k16}, std::pair{"setoption name hash value 8", k8},
        std::pair{"setoption name HASH value 4", k4}}) {
    s.Send(command);
    EXPECT_EQ(Joined(Sync(s)), "") << command;
    EXPECT_EQ(LastLogLine(s, "hash size="), line) << command;
  }
  // Values outside the option's range leave the tables as they are.
  for (const char* value : {"x", "5000", "2048", "-1", "16.5", ""}) {
    s.Send(std::string("setoption name Hash value ") + value);
    EXPECT_EQ(Joined(Sync(s)),
              std::string("info string Hash takes a number from 0 to 2047 (MiB), not ") + value + "\n");
  }
  EXPECT_EQ(CountLogLines(s, "hash size="), 4);

  // Asked for during a search, the new tables are made after it.
  s.Send("position startpos");
  s.Send("go infinite");
  s.WaitFor(kAnyInfoDepth);
  s.Send("setoption name Hash value 16");
  EXPECT_EQ(Joined(Sync(s)).find("info string"), std::string::npos);
  EXPECT_EQ(LastLogLine(s, "hash size="), k4);
  s.Send("stop");
  ExpectGoodReply(s, "position startpos", ReadGoReply(s));
  EXPECT_EQ(LastLogLine(s, "hash size="), k16);
  Quit(s);
}

TEST(Uci, ClearHashAndNewGameMakeTheNextSearchAFreshOne) {
  // The tables are all a search leaves behind: a search after they were
  // cleared counts the nodes of the first one, node for node.
  const std::string go = "go depth 6";
  Session s(VANTREL_BIN);
  Open(s);
  auto nodes = [&](const std::string& before) {
    if (!before.empty()) s.Send(before);
    GoReply r = Go(s, kMiddlegame, go);
    std::vector<Info> infos = Infos(r);
    EXPECT_EQ(Joined(Sync(s)), "") << before;
    return infos.empty() ? 0ULL : infos.back().nodes;
  };
  const unsigned long long fresh = nodes("");
  ASSERT_GT(fresh, 0u);
  ASSERT_NE(nodes(""), fresh) << "a search after another gains nothing from its tables: the test shows nothing";
  for (const char* clear : {"setoption name Clear Hash", "setoption name clear hash", "ucinewgame"}) {
    EXPECT_NE(nodes(""), fresh);
    EXPECT_EQ(nodes(clear), fresh) << clear;
  }
  // Pressed during a search, the button clears the tables after it.
  s.Send(kMiddlegame);
  s.Send("go infinite");
  s.WaitFor(kAnyInfoDepth);
  s.Send("setoption name Clear Hash");
  s.Send("stop");
  ReadGoReply(s);
  EXPECT_EQ(nodes(""), fresh);
  Quit(s);
}

TEST(Uci, OwnBookPlaysTheBooksMovesUnsearchedOrSearches) {
  const std::set<std::string> book_moves = {"e2e4", "d2d4"};
  Session s(VANTREL_BIN, {}, DirWithBook());
  Open(s);
  auto book_move = [&](const char* go) {
    GoReply r = Go(s, "position startpos", go);
    ExpectGoodReply(s, "position startpos", r);
    return r.lines.size() == 1 && book_moves.count(r.best);
  };
  EXPECT_TRUE(book_move("go depth 8"));
  s.Send("setoption name OwnBook value false");
  EXPECT_FALSE(book_move("go depth 3"));
  s.Send("setoption name ownbook value TRUE");
  EXPECT_TRUE(book_move("go depth 8"));
  // A refused value leaves the book on.
  s.Send("setoption name OwnBook value maybe");
  EXPECT_EQ(Joined(Sync(s)), "info string OwnBook takes true or false, not maybe\n");
  EXPECT_TRUE(book_move("go wtime 60000 btime 60000"));
  // The book's moves are not among those searchmoves allows: the engine searches them.
  GoReply r = Go(s, "position startpos", "go depth 3 searchmoves g1f3 b1c3");
  ExpectGoodReply(s, "position startpos", r);
  EXPECT_TRUE(r.best == "g1f3" || r.best == "b1c3") << Joined(r.lines);
  Quit(s, kHeadWithBook);
}

TEST(Uci, MoveOverheadIsTheReserveOfTheBudget) {
  Session s(VANTREL_BIN);
  Open(s);
  NewGame(s);
  // A move time keeps at least half of itself.
  struct Case {
    const char* overhead;  // nullptr: the default
    const char* limit;
  } cases[] = {
      {nullptr, "move time 400 ms: limit 250 ms"},
      {"0", "move time 400 ms: limit 400 ms"},
      {"5000", "move time 400 ms: limit 200 ms"},
      {"100", "move time 400 ms: limit 300 ms"},
  };
  for (const Case& c : cases) {
    if (c.overhead) s.Send(std::string("setoption name Move Overhead value ") + c.overhead);
    ExpectGoodReply(s, kMiddlegame, Go(s, kMiddlegame, "go movetime 400"));
    EXPECT_EQ(LastLogLine(s, "move time "), c.limit) << (c.overhead ? c.overhead : "default");
  }
  // Refused values keep 100 ms.
  for (const char* value : {"5001", "-1", "x", ""}) {
    s.Send(std::string("setoption name move overhead value ") + value);
    EXPECT_EQ(Joined(Sync(s)),
              std::string("info string Move Overhead takes a number from 0 to 5000 (ms), not ") + value + "\n");
  }
  ExpectGoodReply(s, kMiddlegame, Go(s, kMiddlegame, "go movetime 400"));
  EXPECT_EQ(LastLogLine(s, "move time "), "move time 400 ms: limit 300 ms");
  // Under a clock the reserve caps the budget: 1000 ms left less 950 leaves 50.
  s.Send("setoption name Move Overhead value 950");
  ExpectGoodReply(s, kMiddlegame, Go(s, kMiddlegame, "go wtime 1000 btime 1000"));
  EXPECT_EQ(LastLogLine(s, "hard time limit: "), "hard time limit: 50");
  Quit(s);
}

TEST(Uci, UnknownCommandsAndBadArgumentsAreAnsweredAndChangeNothing) {
  struct Case {
    std::string input, reply;
  } cases[] = {
      {"hello", "info string unknown command: hello\n"},
      {"hello world\r", "info string unknown command: hello\n"},
      {"xboard", "info string unknown command: xboard\n"},
      {"protover 2", "info string unknown command: protover\n"},
      {"usermove e2e4", "info string unknown command: usermove\n"},
      {"e2e4", "info string unknown command: e2e4\n"},
      {"Go depth 1", "info string unknown command: Go\n"},
      {"debug on", ""},
      {"register later", ""},
      {"stop", ""},
      {"ponderhit", ""},
      {"", ""},
      {" \t ", ""},
      {"setoption name Style value Risky", "info string no option named Style\n"},
      {"setoption name Ponder value yes", "info string Ponder takes true or false, not yes\n"},
      {"setoption value 3", "info string setoption needs name NAME [value VALUE]\n"},
      {"setoption name", "info string setoption needs name NAME [value VALUE]\n"},
      {"setoption name Ponder value true", ""},
      // A control byte in an echoed word is shown as \xNN: the reply keeps its line.
      {std::string("setoption name Foo\0 value 1", 27), "info string no option named Foo\\x00\n"},
      {"he\x01llo\x1b", "info string unknown command: he\\x01llo\\x1b\n"},
      {std::string("position startpos moves e2e4\0", 29),
       "info string position: e2e4\\x00 is no legal move there (move 1); go searches nothing until a position is taken\n"},
      {"setoption name Ponder value tr\x7fue", "info string Ponder takes true or false, not tr\\x7fue\n"},
  };
  for (const char* program : kBothPrograms) {
    Session s(program);
    Open(s);
    for (const Case& c : cases) {
      s.Send(c.input);
      EXPECT_EQ(Joined(Sync(s)), c.reply) << program << ": " << c.input;
    }
    // The position and the tables are those of before.
    s.Send(kAfterE4);
    s.Send("go depth 2");
    ExpectGoodReply(s, kAfterE4, ReadGoReply(s));
    Quit(s);
  }
}

namespace {

// Words of UCI's commands and their arguments, for lines of garbage.
const char* const kJunkWords[] = {"go",
                                  "position",
                                  "startpos",
                                  "fen",
                                  "moves",
                                  "setoption",
                                  "name",
                                  "value",
                                  "Hash",
                                  "Clear",
                                  "OwnBook",
                                  "Ponder",
                                  "Move",
                                  "Overhead",
                                  "stop",
                                  "ponderhit",
                                  "ucinewgame",
                                  "uci",
                                  "debug",
                                  "register",
                                  "depth",
                                  "nodes",
                                  "movetime",
                                  "wtime",
                                  "btime",
                                  "winc",
                                  "binc",
                                  "movestogo",
                                  "mate",
                                  "infinite",
                                  "ponder",
                                  "searchmoves",
                                  "e2e4",
                                  "e7e5",
                                  "g1f3",
                                  "e1g1",
                                  "e7e8q",
                                  "a1a8",
                                  "0000",
                                  "8/8/8/8/8/8/8/8",
                                  "4k3/8/8/8/8/8/8/4K3",
                                  "w",
                                  "b",
                                  "-",
                                  "KQkq",
                                  "0",
                                  "1",
                                  "3",
                                  "-5",
                                  "99999999999999999999",
                                  "16",
                                  "true",
                                  "false",
                                  "x",
                                  "on"};

// A line of UCI's words in any order, or of bytes; a line of bytes starts
// with neither a letter nor a NUL, so that it is no command.
std::string JunkLine(std::mt19937& rng) {
  auto below = [&](int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); };
  std::string line;
  if (below(5) < 3) {
    for (int i = below(8) + 1; i > 0; i--)
      line += std::string(line.empty() ? "" : " ") + kJunkWords[below(static_cast<int>(std::size(kJunkWords)))];
    return line;
  }
  static const char kFirstBytes[] = "0123456789!#%&*+-./:;<=>?@[]^_{|}~\x01\x7f\x80\xff";
  line += kFirstBytes[below(static_cast<int>(std::size(kFirstBytes)) - 1)];
  for (int i = below(60); i > 0; i--) {
    char c = static_cast<char>(below(256));
    line += c == '\n' ? ' ' : c;
  }
  return line;
}

}  // namespace

TEST(Uci, IsReadyIsAnsweredAfterAnyGarbage) {
  constexpr int JUNK_LINES = 150;
  for (const char* program : kBothPrograms) {
    SCOPED_TRACE(program);
    Session s(program);
    Open(s);
    std::mt19937 rng(4242);
    int searches = 0;
    for (int i = 0; i < JUNK_LINES; i++) {
      const std::string line = JunkLine(rng);
      if (line == "go" || StartsWith(line, "go ")) searches++;
      s.Send(line);
      Sync(s);
    }
    // A game far longer than the ring of undo records, and a line far longer than a word.
    std::string moves = "position startpos moves";
    for (int i = 0; i < 600; i++) moves += " g1f3 g8f6 f3g1 f6g8";
    s.Send(moves);
    s.Send(std::string(100000, 'q'));
    Sync(s);
    // Every go is answered by one bestmove, the last one's on a known
    // position; ucinewgame waits for the bestmove of a search still running.
    s.Send("stop");
    s.Send("ucinewgame");
    s.Send("setoption name Hash value 1");
    Sync(s);
    GoReply r = Go(s, kAfterE4, "go depth 3");
    ExpectGoodReply(s, kAfterE4, r);
    int bestmoves = 0;
    for (const std::string& line : Lines(s.Output())) bestmoves += StartsWith(line, "bestmove ");
    EXPECT_EQ(bestmoves, searches + 1);
    Quit(s);
  }
}
