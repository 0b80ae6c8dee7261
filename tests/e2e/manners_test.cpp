// End-to-end: the engine's draw offers, its answers to the opponent's, and its resignation, in games from set positions under XBoard.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "apply.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "fixtures.h"
#include "globals.h"
#include "legal.h"
#include "notation.h"

namespace {

const std::regex kMoveOrResign("^(move \\S+|resign)$");
// The statistics the log gets at the end of every search.
const std::regex kSearchEnded("^nodes  ==> ");

// Kings and bishops on squares of two colours, which no one wins and the
// engine does not claim: every search scores 0.
const char* const kOppositeBishops = "8/2b5/3k4/8/8/3BK3/8/8 w - - 0 60";
// The engine's bishop against a queen: no draw.
const char* const kBishopAgainstQueen = "8/2q5/3k4/8/8/3BK3/8/8 w - - 0 60";
// The engine's lone king against a queen and a rook.
const char* const kLoneKing = "8/8/4k3/8/8/8/1Q6/KR6 b - - 0 1";

// The engine's game from a set position: it plays the side to move, the
// test the other side, on a board of its own.
struct EngineGame {
  Session* s;
  Position pos;
  // The placements the test's men have stood in.
  std::set<std::string> placements;
  bool started = false;  // go was sent
  std::string text;      // the output of the engine's moves
};

// Where the men of side stand, one character a square.
std::string Placement(const Position& pos, int side) {
  std::string placement(64, '.');
  const int sign = side == WHITE ? 1 : -1;
  for (int sq = 0; sq < 64; sq++)
    if (pos.board[sq] * sign > 0) placement[sq] = static_cast<char>('0' + pos.board[sq] * sign);
  return placement;
}

// A reply that takes nothing, leaves the engine two legal moves or more
// (so that each is searched) and none that takes, and puts the test's men
// where they never stood together: no material changes hands, the game
// never repeats, and every move of the engine comes from a search. "" when
// no move does.
std::string QuietReply(EngineGame& g) {
  Move replies[LEGAL_LIST_SIZE];
  Move* end = GenLegalMoves(replies, &g.pos, 1, 1);
  const int side = g.pos.player;
  for (Move* r = replies; r < end; r++) {
    if (r->move & (CAPTURE | EP_CAPTURE)) continue;
    Position after = g.pos;
    ApplyMove(&after, r);
    if (g.placements.count(Placement(after, side))) continue;
    Move answers[LEGAL_LIST_SIZE];
    Move* answers_end = GenLegalMoves(answers, &after, 1, 1);
    bool takes = false;
    for (Move* a = answers; a < answers_end; a++) takes |= (a->move & (CAPTURE | EP_CAPTURE)) != 0;
    if (answers_end - answers < 2 || takes) continue;
    g.placements.insert(Placement(after, side));
    g.pos = after;
    char coord[8];
    BufferMoveCoord(coord, r->move);
    return coord;
  }
  return "";
}

// Sets the engine up on fen after xboard, at depth 3, with the options given.
EngineGame SetUpGame(Session& s, const char* fen, const std::vector<std::string>& options = {}) {
  EnsureTables();
  s.Send("xboard");
  s.Send("protover 2");
  for (const std::string& option : options) s.Send("option " + option);
  s.Send("sd 3");
  s.Send(std::string("setboard ") + fen);
  EngineGame g{&s, FromFen(fen), {}, false, ""};
  g.placements.insert(Placement(g.pos, !g.pos.player));
  return g;
}

// The engine makes up to count more moves (the first after go), each after
// the first answered by the test; returns how many it made before it
// resigned, or count.
int EngineMoves(EngineGame& g, int count) {
  for (int n = 0; n < count; n++) {
    if (!g.started) {
      g.s->Send("go");
      g.started = true;
    } else {
      const std::string reply = QuietReply(g);
      EXPECT_NE(reply, "") << "no quiet reply after:\n" << g.text;
      if (reply.empty()) return n;
      g.s->Send("usermove " + reply);
    }
    const std::string text = g.s->WaitFor(kMoveOrResign);
    g.text += text;
    if (LastLine(text) == "resign") return n;
    const std::string san = Captured(text, kMove);
    Move m = {ParseMove(san.c_str(), &g.pos), 0};
    EXPECT_NE(m.move, 0) << "the engine's move " << san << " is not legal on the test's board";
    if (!m.move) return n;
    ApplyMove(&g.pos, &m);
  }
  return count;
}

// The numbers of the engine's moves (from 1) that came right after a draw offer of its own.
std::vector<int> MovesWithAnOffer(const std::string& text) {
  std::vector<int> offered;
  int number = 0;
  std::string before;
  for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
    const std::string line = text.substr(at, nl - at);
    if (line.rfind("move ", 0) == 0) {
      number++;
      if (before == "offer draw") offered.push_back(number);
    }
    before = line;
  }
  return offered;
}

// Whether the engine answers the opponent's draw offer with one of its own
// (before it answers the ping after it).
bool TakesDraw(Session& s) {
  s.Send("draw");
  s.Send("ping 23");
  return HasLine(s.WaitFor("pong 23"), std::regex("^offer draw$"));
}

}  // namespace

// The opponent's offer is taken when the engine's last five searches found
// the game level, it has searched eight moves at least, and the game has
// reached its 30th move (a set-up counts from its move number); a draw by
// a rule the engine claims is taken at once. A take-back drops the scores
// of the moves taken back; force mode and a new game have nothing to draw.
TEST(Manners, TheOpponentsDrawOfferIsTakenWhenTheGameIsDeadLevel) {
  struct Case {
    const char* what;
    const char* fen;
    int engine_moves;
    const char* then;  // a command before the offer, or ""
    bool taken;
  } cases[] = {
      {"dead level", kOppositeBishops, 8, "", true},
      {"seven searches", kOppositeBishops, 7, "", false},
      {"before move 30", "8/2b5/3k4/8/8/3BK3/8/8 w - - 0 20", 8, "", false},
      {"a bishop against a queen", kBishopAgainstQueen, 8, "", false},
      {"the engine's last move taken back", kOppositeBishops, 8, "remove", false},
      {"force mode", kOppositeBishops, 8, "force", false},
      {"a new game", kOppositeBishops, 8, "new", false},
      {"bare material, no move yet", "8/8/3k4/8/8/3BK3/8/8 w - - 0 1", 0, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(VANTREL_BIN);
    EngineGame g = SetUpGame(s, c.fen);
    EXPECT_EQ(EngineMoves(g, c.engine_moves), c.engine_moves);
    if (*c.then) s.Send(c.then);
    EXPECT_EQ(TakesDraw(s), c.taken) << g.text;
    // Offer Draw is off: the engine makes no offer of its own.
    EXPECT_FALSE(HasLine(g.text, std::regex("^offer draw$"))) << g.text;
    EXPECT_EQ(s.Close(), 0);
  }
}

// With Offer Draw on the engine offers a draw before its move under the
// same rule, and again ten of its moves later.
TEST(Manners, TheEngineOffersADrawWhenTheGameIsDeadLevel) {
  Session s(VANTREL_BIN);
  EngineGame g = SetUpGame(s, kOppositeBishops, {"Offer Draw=1"});
  ASSERT_EQ(EngineMoves(g, 18), 18);
  EXPECT_EQ(CountLines(g.text, std::regex("^offer draw$")), 2) << g.text;
  EXPECT_EQ(MovesWithAnOffer(g.text), (std::vector<int>{8, 18})) << g.text;
  EXPECT_EQ(s.Close(), 0);
}

// With Resign on, the engine resigns instead of its third move in a row
// scored below the threshold, and then moves no more; off, or with a
// threshold only a mate reaches, it plays on.
TEST(Manners, AHopelessGameIsResignedOnlyWhenResignIsOn) {
  struct Case {
    const char* what;
    std::vector<std::string> options;
    int moves_made;  // before it resigns; 4 for none
  } cases[] = {
      {"Resign on", {"Resign=1"}, 2},
      {"Resign off", {}, 4},
      {"Resign on and off again", {"Resign=1", "Resign=0"}, 4},
      {"the highest threshold", {"Resign=1", "Resign Threshold=10000"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s(VANTREL_BIN);
    EngineGame g = SetUpGame(s, kLoneKing, c.options);
    EXPECT_EQ(EngineMoves(g, 4), c.moves_made) << g.text;
    if (c.moves_made < 4) {
      // The game is over for the engine: a search asked for plays nothing.
      s.Send("go");
      EXPECT_NE(WaitForLogLine(s, kSearchEnded, c.moves_made + 2), "");
    }
    EXPECT_EQ(s.Close(), 0);
    EXPECT_EQ(CountLines(s.Output(), kMove), c.moves_made) << s.Output();
  }
}
