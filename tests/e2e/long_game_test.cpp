// End-to-end: games longer than the engine's undo records, in both protocols: the moves taken, a legal move for the side to move, take-backs all the way, and no search for a position the UCI GUI sent and the engine refused.
#include <gtest/gtest.h>

#include <regex>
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

// Knight shuffles of both sides between two pawn moves each: more plies than
// the ring of undo records holds, the start of the game repeated again and
// again, and then a fresh position where a move must be found. In
// coordinates, as the GUIs send them.
std::vector<std::string> LongGame(int cycles) {
  std::vector<std::string> moves = {"e2e4", "e7e5"};
  for (int i = 0; i < cycles; i++)
    for (const char* m : {"g1f3", "b8c6", "f3g1", "c6b8"}) moves.push_back(m);
  moves.push_back("d2d4");
  moves.push_back("d7d5");
  return moves;
}
// 1,204 plies.
constexpr int kCycles = 300;
static_assert(4 * kCycles > UNDO_SIZE, "the game outgrows the ring");

const std::regex kMoveOrResult("^move |^1/2-1/2 |^1-0 |^0-1 ");

// The GUI's board for the XBoard session: the positions since the start.
struct Board {
  std::vector<Position> stood = {FromFen(kStart)};
  const Position& Now() const { return stood.back(); }
  void Play(const std::string& text) {
    Position pos = Now();
    Move m = {ParseMove(text.c_str(), &pos), 0};
    ASSERT_NE(m.move, 0) << text << " at ply " << stood.size() - 1;
    ApplyMove(&pos, &m);
    stood.push_back(pos);
  }
  void TakeBack(int plies) { stood.resize(stood.size() - static_cast<size_t>(plies)); }
  int Plies() const { return static_cast<int>(stood.size()) - 1; }
};

int ping_number = 0;

// Everything sent so far is read and answered: the output up to the pong.
std::string Synced(Session& s) {
  const std::string pong = "pong " + std::to_string(++ping_number);
  s.Send("ping " + std::to_string(ping_number));
  return s.WaitFor(pong);
}

// go, and the engine's move, which must be legal on the GUI's board for the
// side to move there; the move is played on the board, and the engine put
// back into force mode.
void GoAndCheckTheMove(Session& s, Board* b, const std::string& after) {
  SCOPED_TRACE("go after " + after + ", at ply " + std::to_string(b->Plies()));
  s.Send("go");
  const std::string text = s.WaitFor(kMoveOrResult);
  const std::string move = Captured(text, kMove);
  ASSERT_NE(move, "") << text;
  Position pos = b->Now();
  ASSERT_NE(ParseMove(move.c_str(), &pos), 0) << move << " is not legal for the side to move\n" << text;
  b->Play(move);
  s.Send("force");
  EXPECT_EQ(Synced(s).find("Illegal"), std::string::npos);
}

void TakeBack(Session& s, Board* b, const char* command, int times) {
  for (int i = 0; i < times; i++) s.Send(command);
  b->TakeBack(times * (std::string(command) == "remove" ? 2 : 1));
}

void PlayInForceMode(Session& s, Board* b, const std::vector<std::string>& moves) {
  s.Send("force");
  for (const std::string& m : moves) {
    s.Send("usermove " + m);
    b->Play(m);
  }
  const std::string text = Synced(s);
  EXPECT_EQ(text.find("Illegal move"), std::string::npos) << LastLine(text);
  EXPECT_EQ(text.find("***"), std::string::npos) << text.substr(text.find("***"), 200);
}

}  // namespace

TEST(LongGames, XboardTakesAnyGameAndTakesItBackMoveByMove) {
  EnsureTables();
  Session s(VANTREL_BIN);
  s.Send("xboard");
  s.Send("protover 2");
  s.Send("new");
  s.Send("easy");
  s.Send("sd 3");
  Board b;
  PlayInForceMode(s, &b, LongGame(kCycles));
  ASSERT_EQ(b.Plies(), 4 * kCycles + 4);
  GoAndCheckTheMove(s, &b, "the long game");
  TakeBack(s, &b, "undo", 1);
  GoAndCheckTheMove(s, &b, "undo");
  // The engine's move and d7d5: Black is to move.
  TakeBack(s, &b, "remove", 1);
  GoAndCheckTheMove(s, &b, "remove");
  for (int i = 0; i < 3; i++) GoAndCheckTheMove(s, &b, "the engine's moves");
  TakeBack(s, &b, "remove", 1);
  TakeBack(s, &b, "undo", 1);
  GoAndCheckTheMove(s, &b, "a few take-backs");
  // Back to 1.e4, past the reach of the ring: Black moves in a fresh position.
  TakeBack(s, &b, "undo", b.Plies() - 1);
  GoAndCheckTheMove(s, &b, "many take-backs");
  // The engine's move and 1.e4 are all the game has.
  TakeBack(s, &b, "undo", 2);
  s.Send("undo");
  EXPECT_TRUE(HasLines(Synced(s), "Error (no move to undo): undo\n"));

  // The game again, taken back to where the knights stand at home for the
  // third time (not after 1.e4 e5, whose en-passant square counts): the
  // engine claims the draw, so the history it repeats from must have come
  // back whole.
  PlayInForceMode(s, &b, LongGame(kCycles));
  TakeBack(s, &b, "undo", b.Plies() - 14);
  s.Send("go");
  const std::string text = s.WaitFor(kMoveOrResult);
  EXPECT_EQ(LastLine(text), "1/2-1/2 {draw by rep}") << text;
  EXPECT_EQ(s.Close(), 0);
}

TEST(LongGames, UciSearchesAnyGameForTheSideToMove) {
  std::vector<std::string> sent;
  Session s(VANTREL_BIN);
  auto send = [&](const std::string& line) {
    sent.push_back(line);
    s.Send(line);
  };
  send("uci");
  // Shuffles to both sides of the ring's end and far past it (under UCI the
  // engine claims nothing: a legal move comes in every one), then the fresh
  // position at the game's end.
  const std::vector<std::string> game = LongGame(2 * kCycles);
  const size_t lengths[] = {UNDO_SIZE - 1, UNDO_SIZE + 1, 2 * UNDO_SIZE, game.size()};
  for (size_t plies : lengths) {
    std::string position = "position startpos moves";
    for (size_t i = 0; i < plies; i++) position += " " + game[i];
    send(position);
    send("go depth 3");
    s.WaitFor(std::regex("^bestmove "));
  }
  // A refused position: the next go searches nothing, also with the long game
  // the engine had before.
  send("position startpos moves e2e4 e2e4");
  send("go depth 3");
  s.WaitFor(std::regex("^bestmove "));
  send("isready");
  s.WaitFor("readyok");
  EXPECT_EQ(s.Close(), 0);
  sent.push_back("quit");
  const UciCheck check = CheckUciSession(sent, s.Output());
  EXPECT_EQ(check.fault, "");
  EXPECT_EQ(check.checked_bestmoves, 5);
}
