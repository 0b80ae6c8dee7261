// End-to-end: the playing levels under UCI and XBoard: their options, the caps a limited search keeps, its least time, and a short match a low level loses.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apply.h"
#include "e2e/interactive.h"
#include "e2e/run.h"
#include "fixtures.h"
#include "globals.h"
#include "iterate.h"
#include "level.h"
#include "notation.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Clock = std::chrono::steady_clock;

const seconds kSearchDeadline(60);
const std::regex kBestMove("^bestmove (\\S+)");
const std::regex kInfoDepth("^info depth (\\d+) ");
const std::regex kMultiPv(" multipv (\\d+) ");
const std::regex kMove("^move (\\S+)");
// ply score time nodes pv
const std::regex kThinking("^(\\d+) -?\\d+ \\d+ \\d+ \\S");

constexpr int kLowElo = LEVEL_ELO_MIN;

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void OpenUci(Session& s) {
  s.Send("uci");
  s.Send("setoption name OwnBook value false");
  s.Send("isready");
  s.WaitFor("readyok");
}

void LimitUci(Session& s, int elo) {
  s.Send("setoption name UCI_LimitStrength value true");
  s.Send("setoption name UCI_Elo value " + std::to_string(elo));
}

// The deepest iteration and the most lines of one depth the info lines of a
// reply show (a search of one line names none: 1).
struct Shown {
  int depth = 0, lines = 0;
};
Shown UciShown(const std::string& reply) {
  Shown shown;
  std::smatch m;
  for (const std::string& line : Lines(reply))
    if (std::regex_search(line, m, kInfoDepth)) {
      shown.depth = std::max(shown.depth, std::stoi(m[1]));
      const int k = std::regex_search(line, m, kMultiPv) ? std::stoi(m[1]) : 1;
      shown.lines = std::max(shown.lines, k);
    }
  return shown;
}

void GreetXBoard(Session& s) {
  for (const char* line : {"xboard", "protover 2"}) s.Send(line);
  s.WaitFor("done=1");
  for (const char* line : {"option Book=0", "post", "new"}) s.Send(line);
}

}  // namespace

TEST(LevelOptions, UciAnnouncesTakesAndRefusesTheLevelSettings) {
  Session s(VANTREL_BIN);
  s.Send("uci");
  const std::string announced = s.WaitFor("uciok");
  EXPECT_NE(announced.find("option name UCI_LimitStrength type check default false\n"), std::string::npos);
  EXPECT_NE(announced.find("option name UCI_Elo type spin default " + std::to_string(LEVEL_ELO_MAX) + " min " +
                           std::to_string(LEVEL_ELO_MIN) + " max " + std::to_string(LEVEL_ELO_MAX) + "\n"),
            std::string::npos);
  s.Send("setoption name OwnBook value false");
  const struct {
    const char* value;
    const char* refusal;
  } refused[] = {
      {"UCI_Elo value 999", "^info string UCI_Elo takes a number from 1000 to 2250, not 999$"},
      {"UCI_Elo value x", "^info string UCI_Elo takes a number from 1000 to 2250, not x$"},
      {"UCI_LimitStrength value yes", "^info string UCI_LimitStrength takes true or false, not yes$"},
  };
  for (const auto& r : refused) {
    s.Send(std::string("setoption name ") + r.value);
    s.WaitFor(std::regex(r.refusal));
  }
  // Full strength until the limit is on; the Elo refused above left the level at its default.
  const std::string go = "go depth 6";
  s.Send("position startpos");
  s.Send(go);
  const Shown full = UciShown(s.WaitFor(kBestMove, kSearchDeadline));
  EXPECT_EQ(full.depth, 6);
  EXPECT_EQ(full.lines, 1);
  LimitUci(s, kLowElo);
  s.Send(go);
  const Shown limited = UciShown(s.WaitFor(kBestMove, kSearchDeadline));
  EXPECT_LE(limited.depth, LevelFor(kLowElo).depth);
  EXPECT_EQ(limited.lines, LevelFor(kLowElo).lines);
  // The GUI's analysis stays full strength.
  s.Send("go infinite");
  s.WaitFor(std::regex("^info depth 6 "), kSearchDeadline);
  s.Send("stop");
  s.WaitFor(kBestMove, kSearchDeadline);
  s.Send("setoption name UCI_LimitStrength value false");
  s.Send(go);
  EXPECT_EQ(UciShown(s.WaitFor(kBestMove, kSearchDeadline)).depth, 6);
  EXPECT_EQ(s.Close(), 0);
}

TEST(LevelOptions, XBoardAnnouncesAndTakesTheLevelSettings) {
  Session s(VANTREL_BIN);
  for (const char* line : {"xboard", "protover 2"}) s.Send(line);
  const std::string features = s.WaitFor("done=1");
  EXPECT_NE(features.find("feature option=\"UCI_LimitStrength -check 0\"\n"), std::string::npos);
  EXPECT_NE(features.find("feature option=\"UCI_Elo -spin " + std::to_string(LEVEL_ELO_MAX) + " 1000 " +
                          std::to_string(LEVEL_ELO_MAX) + "\"\n"),
            std::string::npos);
  // A refused Elo leaves the one set before.
  for (const char* line : {"option Book=0", "post", "new", "option UCI_LimitStrength=1", "option UCI_Elo=1000",
                           "option UCI_Elo=999", "option UCI_Elo=x", "st 30", "usermove e2e4"})
    s.Send(line);
  const std::string reply = s.WaitFor(kMove, kSearchDeadline);
  int deepest = 0, at_depth_one = 0;
  std::smatch m;
  for (const std::string& line : Lines(reply))
    if (std::regex_search(line, m, kThinking)) {
      deepest = std::max(deepest, std::stoi(m[1]));
      at_depth_one += m[1] == "1";
    }
  EXPECT_GE(deepest, 1) << reply;
  EXPECT_LE(deepest, LevelFor(kLowElo).depth) << reply;
  EXPECT_EQ(at_depth_one, LevelFor(kLowElo).lines) << reply;
  EXPECT_EQ(s.Close(), 0);
}

// The least time of a move counts from the command that asks for it. The
// search itself is cut to a few nodes (go nodes, sd 1), which a full-strength
// engine answers at once.
TEST(LevelPace, ALimitedMoveIsNeverInstantInEitherProtocol) {
  const int least = LevelFor(kLowElo).least_ms;
  {
    Session s(VANTREL_BIN);
    OpenUci(s);
    LimitUci(s, kLowElo);
    s.Send("position startpos moves e2e4");
    s.Send("isready");
    s.WaitFor("readyok");
    const auto start = Clock::now();
    s.Send("go nodes 100 wtime 60000 btime 60000 winc 1000 binc 1000");
    s.WaitFor(kBestMove, kSearchDeadline);
    EXPECT_GE(Clock::now() - start, milliseconds(least));
    EXPECT_EQ(s.Close(), 0);
  }
  {
    Session s(VANTREL_BIN);
    GreetXBoard(s);
    for (const char* line :
         {"option UCI_LimitStrength=1", "option UCI_Elo=1000", "level 0 5 0", "sd 1", "time 30000", "otim 30000"})
      s.Send(line);
    s.Send("ping 1");
    s.WaitFor("pong 1");
    const auto start = Clock::now();
    s.Send("usermove e2e4");
    s.WaitFor(kMove, kSearchDeadline);
    EXPECT_GE(Clock::now() - start, milliseconds(least));
    EXPECT_EQ(s.Close(), 0);
  }
}

namespace {

// A game between two UCI sessions from fen, the first playing White with
// its go; the moves are judged here by the rules. Returns 1, 0 or -1 for
// White's result (no result within kMaxPlies counts as a draw).
constexpr int kMaxPlies = 200;
int PlayUciGame(Session* white, const std::string& white_go, Session* black, const std::string& black_go,
                const char* fen) {
  Position pos = FromFen(fen);
  std::string moves;
  for (int ply = 0; ply < kMaxPlies; ply++) {
    const bool white_moves = pos.player == WHITE;
    Session* s = white_moves ? white : black;
    s->Send(std::string("position fen ") + fen + (moves.empty() ? "" : " moves" + moves));
    s->Send(white_moves ? white_go : black_go);
    std::smatch m;
    const std::string reply = s->WaitFor(kBestMove, kSearchDeadline);
    const std::string last = Lines(reply).back();
    if (!std::regex_search(last, m, kBestMove)) return 0;
    const std::string text = m[1];
    const int move = ParseMove(text.c_str(), &pos);
    EXPECT_NE(move, 0) << "illegal move " << text << " after" << moves;
    if (!move) return white_moves ? -1 : 1;
    const int code = GetSearchResult(&pos, move);
    Move played = {move, 0};
    ApplyMove(&pos, &played);
    moves += " " + text;
    if (code == RESULT_CHECKMATE) return white_moves ? 1 : -1;
    if (code != RESULT_NONE) return 0;
  }
  return 0;
}

}  // namespace

// One thread, no book, a fixed node count for full strength and the low
// level's own caps (its clock of a movetime is far more than its few hundred
// nodes take): every game is the same at every run.
TEST(LevelMatch, ALowLevelLosesClearlyToFullStrength) {
  EnsureTables();
  const char* const openings[] = {
      kStart,
      "rnbqkb1r/pppp1ppp/5n2/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
      "rnbqkbnr/pp1ppppp/8/2p5/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2",
      "rnbqkb1r/ppp1pppp/5n2/3p4/3P4/5N2/PPP1PPPP/RNBQKB1R w KQkq - 2 3",
  };
  const std::string full_go = "go nodes 20000", low_go = "go movetime 60";
  int full_points = 0, low_wins = 0;
  for (int game = 0; game < 4; game++) {
    Session full(VANTREL_BIN), low(VANTREL_BIN);
    OpenUci(full);
    OpenUci(low);
    LimitUci(low, kLowElo);
    const bool full_white = game % 2 == 0;
    const int white_result = full_white ? PlayUciGame(&full, full_go, &low, low_go, openings[game])
                                        : PlayUciGame(&low, low_go, &full, full_go, openings[game]);
    const int full_result = full_white ? white_result : -white_result;
    full_points += full_result > 0;
    low_wins += full_result < 0;
    EXPECT_EQ(full.Close(), 0);
    EXPECT_EQ(low.Close(), 0);
  }
  EXPECT_EQ(low_wins, 0);
  EXPECT_GE(full_points, 3);
}
