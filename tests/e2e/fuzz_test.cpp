// End-to-end: random sessions of valid, malformed and hostile commands, many sent while the engine searches or ponders; each must answer its closing ping, exit cleanly, never play a move the GUI's board does not allow, and after xboard send nothing but the protocol's lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "e2e/fuzz_common.h"
#include "e2e/gui_board.h"
#include "e2e/interactive.h"
#include "e2e/lines.h"
#include "e2e/run.h"
#include "fixtures.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Sessions run in shards, one test each, so that every test stays far below
// the time limit of a test even in the slowest (sanitizer) builds. Session k
// belongs to shard k % SHARD_COUNT: the costly sessions, which come where
// the seeds put them, spread over the shards.
constexpr int SHARD_COUNT = 12;
constexpr int SESSION_COUNT = 240;
// Session k is generated from seed BASE_SEED + k; VANTREL_FUZZ_SEED=<seed>
// runs that session alone.
constexpr uint32_t BASE_SEED = 7001;
constexpr int MIN_STEPS = 20;
constexpr int MAX_STEPS = 70;
// The closing ping carries a number no step sends.
constexpr int CLOSING_PING = 7770000;
// The pings that mark the commands changing the game unseen carry numbers
// from here up, which no step sends either.
constexpr int FIRST_MARKER = 6000000;
// Waits that only a hang or a crash can exceed: a queue of searches of at
// most a second each (five after new, when no sd follows) may stand before
// the closing ping.
const seconds kPongDeadline(60);
const seconds kExitDeadline(30);
constexpr int MAX_PAUSE_MS = 25;
// Of the commands that change the game unseen, this share is marked; the
// rest go as they are, and the board check pauses until the next known
// position.
constexpr int MARKED_PERCENT = 85;
// Table sizes for memory and the Hash option: small, so that sessions stay
// fast, and now and then a large one.
constexpr int SMALL_HASH_MB = 64;
constexpr int LARGE_HASH_MB = 512;
constexpr int LARGE_HASH_PERCENT = 1;

// What a line does to the game, as the sender knows it.
enum class Effect { NONE, NEW_GAME, SET_BOARD, REMOVE, ANALYZE };

struct Item {
  std::string text;
  Effect effect = Effect::NONE;
  std::string fen;  // SET_BOARD
};

struct Fuzz {
  std::mt19937 rng;
  std::vector<Item> items;  // a step's lines, in sending order
};

int Below(Fuzz& f, int n) { return ::Below(f.rng, n); }
bool Chance(Fuzz& f, int percent) { return ::Chance(f.rng, percent); }

template <size_t N>
std::string OneOf(Fuzz& f, const char* const (&items)[N]) {
  return ::OneOf(f.rng, items);
}

void Line(Fuzz& f, const std::string& line, Effect effect = Effect::NONE) { f.items.push_back({line, effect, ""}); }

// Legal in the start position (the first group) or after most first moves of White.
const char* const kWhiteMoves[] = {"e2e4", "d2d4", "g1f3", "b1c3", "c2c4", "e2e3", "a2a3", "h2h4", "e4", "Nf3", "d4"};
const char* const kBlackMoves[] = {"e7e5", "d7d5", "g8f6", "b8c6", "c7c5", "e7e6", "h7h6", "e5", "Nf6", "Nc6"};
// Castling, promotion and capture forms, check marks, and texts that are no move at all.
const char* const kOddMoves[] = {"e1g1",  "e8c8", "O-O",    "o-o-o", "0-0",    "0-0-0", "a7a8q", "a2a1=N",
                                 "h7h8R", "exd6", "Kxe8",   "Qh5#",  "e2e4+",  "e9e4",  "z1z2",  "e2",
                                 "x",     "#",    "+",      "=",     "e2e4e5", "Pe4",   "e2e4Q", "a1a1",
                                 "@@@",   "-",    "Bb5+#x", "xe4",   "N",      "8/8"};
const char* const kPromotionLetters[] = {"", "", "", "q", "r", "b", "n", "k", "p", "Q", "x"};

// Numbers the commands read, in and out of range.
const char* const kNumbers[] = {"0",          "1",           "2",           "3",
                                "-1",         "-7",          "99",          "2147483647",
                                "2147483648", "-2147483648", "-2147483649", "99999999999999999999",
                                "+5",         "007",         "1.5",         "3abc",
                                "-",          "+",           "0x10",        "1e9"};
// Clock readings in centiseconds that keep every search short.
const char* const kClockReadings[] = {"0", "1", "10", "50", "100", "300", "-5", "-2147483648", "x", "2.5", ""};
const char* const kWords[] = {"hello",  "%d%s%n", "%s%s%s%s", "XBOARD", "Quit",    "Go",       "usermove1", "ping-1",
                              "{",      "}",      "{}",       "1-0",    "*",       "\\",       "\"",        "'",
                              "()",     "[]",     "::",       ";",      "~",       "\xc3\xa9", "feature",   "done=1",
                              "option", "memory", "cores",    "exit",   "analyze", "."};

std::string RandomSquare(Fuzz& f) {
  std::string s;
  s += static_cast<char>('a' + Below(f, 9));  // one file past the board now and then
  s += static_cast<char>('1' + Below(f, 9));
  return s;
}

std::string MoveText(Fuzz& f) {
  switch (Below(f, 10)) {
    case 0:
    case 1:
    case 2: return OneOf(f, kWhiteMoves);
    case 3:
    case 4: return OneOf(f, kBlackMoves);
    case 5:
    case 6: return RandomSquare(f) + RandomSquare(f) + OneOf(f, kPromotionLetters);
    case 7:
    case 8: return OneOf(f, kOddMoves);
    default: return std::string(90 + Below(f, 300), static_cast<char>('a' + Below(f, 8)));
  }
}

// A word that ends the run, or one that asks for a protocol version the
// engine refuses, would end the session before its closing ping.
bool EndsTheRun(const std::string& line) {
  return line.find("quit") != std::string::npos || line.find("protover") != std::string::npos;
}

// Bytes of every value but the line end.
std::string BinaryLine(Fuzz& f) {
  std::string s;
  do {
    s.clear();
    for (int n = Below(f, 60) + 1; n > 0; n--) {
      char c = static_cast<char>(Below(f, 256));
      s += c == '\n' ? '\x01' : c;
    }
  } while (EndsTheRun(s));
  return s;
}

// Words the engine echoes (an unknown command, a move, a number, a name, a
// position) with control bytes in them.
std::string ControlLine(Fuzz& f) {
  const std::string word = WithControlBytes(f.rng, Chance(f, 50) ? OneOf(f, kWords) : MoveText(f));
  switch (Below(f, 5)) {
    case 0: return word;
    case 1: return "usermove " + word;
    case 2: return "ping " + WithControlBytes(f.rng, "12");
    case 3: return "setboard " + WithControlBytes(f.rng, OneOf(f, kKnownFens));
    default: return "name " + word;
  }
}

std::string OverlongLine(Fuzz& f) {
  if (Chance(f, 50)) return std::string(250 + Below(f, 5000), static_cast<char>('!' + Below(f, 90)));
  std::string s;
  for (int n = Below(f, 400) + 50; n > 0; n--) s += OneOf(f, kWords) + " ";
  return s;
}

// A move as GUIs without usermove send it, after xboard; a word like any
// other before.
const char* const kCoordinateMoves[] = {"e2e4", "d2d4", "g1f3", "b1c3",  "e7e5",  "d7d5",  "g8f6",  "b8c6", "e1g1",
                                        "e1c1", "e8g8", "e8c8", "a7a8q", "b7b8n", "h2h1r", "g2g1b", "e7e8Q"};
const char* const kCoordinatePromotions[] = {"", "", "", "", "q", "r", "b", "n", "N"};

std::string CoordinateMove(Fuzz& f) {
  if (Chance(f, 60)) return OneOf(f, kCoordinateMoves);
  std::string s;
  for (int i = 0; i < 2; i++) {
    s += static_cast<char>('a' + Below(f, 8));
    s += static_cast<char>('1' + Below(f, 8));
  }
  return s + OneOf(f, kCoordinatePromotions);
}

// Now and then a game longer than the engine's ring of undo records, in
// force mode from a new game: knight shuffles, two pawn moves to a fresh
// position, and often a search or a long row of take-backs.
constexpr int LONG_GAME_PERCENT = 30;
constexpr int LONG_GAME_CYCLES = 270;  // of four plies
constexpr int MAX_TAKE_BACKS = 1300;

void LongGame(Fuzz& f) {
  f.items.push_back({"new", Effect::NEW_GAME, ""});
  Line(f, "sd " + std::to_string(1 + Below(f, 3)));
  Line(f, "force");
  for (int n = LONG_GAME_CYCLES + Below(f, LONG_GAME_CYCLES / 4); n > 0; n--)
    for (const char* move : {"g1f3", "g8f6", "f3g1", "f6g8"}) Line(f, std::string("usermove ") + move);
  Line(f, "usermove e2e4");
  Line(f, "usermove e7e5");
  if (Chance(f, 50)) Line(f, "go");
  for (int n = Chance(f, 50) ? Below(f, MAX_TAKE_BACKS) : 0; n > 0; n--) Line(f, "undo");
}

// The settings of the engine's manners: resigning, its threshold (in bounds,
// out of them, no number) and its own draw offers; and its playing level.
const char* const kMannerOptions[] = {"option Resign=1",
                                      "option Resign=0",
                                      "option Resign Threshold=100",
                                      "option Resign Threshold=99999",
                                      "option Resign Threshold=-5",
                                      "option Resign Threshold=x",
                                      "option Resign Threshold",
                                      "option Offer Draw=1",
                                      "option Offer Draw=0",
                                      "option UCI_LimitStrength=1",
                                      "option UCI_LimitStrength=0",
                                      "option UCI_Elo=1000",
                                      "option UCI_Elo=1900",
                                      "option UCI_Elo=999",
                                      "option UCI_Elo=x"};

std::string HashSize(Fuzz& f) {
  return std::to_string(Chance(f, LARGE_HASH_PERCENT) ? LARGE_HASH_MB : Below(f, SMALL_HASH_MB + 1));
}

// One step: a command in one of its valid, malformed or hostile forms.
// Commands that read arguments may, when those are missing, take the words
// of the next line: that is part of what is tried.
void Step(Fuzz& f) {
  const std::string number = OneOf(f, kNumbers);
  switch (Below(f, 50)) {
    case 0:
    case 1:
    case 2:
    case 3: Line(f, "go"); break;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: Line(f, "usermove " + MoveText(f)); break;
    case 9: Line(f, Chance(f, 80) ? "usermove " + MoveText(f) + " " + MoveText(f) : "usermove"); break;
    case 10:
    case 11: Line(f, "?"); break;
    case 12: Line(f, "force"); break;
    case 13:
    case 14:
      // Without sd a search after new may think for the GUI's default time
      // of five seconds, and a memory command waits for it.
      Line(f, "new", Effect::NEW_GAME);
      if (Chance(f, 85)) Line(f, "sd " + std::to_string(1 + Below(f, 4)));
      if (Chance(f, 10)) Line(f, "perft " + std::to_string(Below(f, 4)));
      break;
    case 15:
    case 16: {
      const std::string fen = RandomFen(f.rng);
      f.items.push_back({"setboard " + fen, Effect::SET_BOARD, fen});
      break;
    }
    case 17:
      if (Chance(f, 50))
        Line(f, "undo");
      else
        Line(f, "remove", Effect::REMOVE);
      break;
    case 18: {
      const char* const forms[] = {"level 40 5 0",      "level 0 2:30 1", "level 0 0:10 0.1",     "level",
                                   "level x",           "level 40",       "level -1 -5 -3",       "level 1 :30 5",
                                   "level 0 5:99999 0", "level 40 5",     "level 0 1 2147483648", "level 0 0 0",
                                   "level 0 0:30 0.5"};
      Line(f, Chance(f, 70) ? OneOf(f, forms) : "level " + number + " " + number + " " + OneOf(f, kNumbers));
      break;
    }
    case 19: {
      // Never longer than a second: a long search would hold up the
      // commands that wait for the game position.
      const char* const forms[] = {"st 1", "st 0", "st -5", "st", "st x", "st 1.5", "st -2147483649", "st 0.5"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 20:
    case 21: Line(f, Chance(f, 60) ? "sd " + std::to_string(Below(f, 5)) : "sd " + number); break;
    case 22:
      Line(f, std::string("time ") + OneOf(f, kClockReadings));
      if (Chance(f, 50)) Line(f, "otim " + number);
      break;
    case 23:
    case 24: Line(f, Chance(f, 70) ? "hard" : "easy"); break;
    case 25: Line(f, Chance(f, 50) ? "ping " + std::to_string(Below(f, 1000)) : "ping " + number); break;
    case 26: {
      const char* const forms[] = {
          "result 1-0", "result 0-1 {Black mates}", "result 1/2-1/2 {draw", "result * {x} y", "result",
          "result {}",  "result 1-0 {a} {b}"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 27: {
      const char* const forms[] = {"name Club Player",
                                   "name",
                                   "name %s%n%s",
                                   "computer",
                                   "post",
                                   "nopost",
                                   "bk",
                                   "random",
                                   "draw",
                                   "hint",
                                   "analyze",
                                   "white",
                                   "black",
                                   "playother",
                                   "rating 2100 1800",
                                   "rating",
                                   "rating x y",
                                   "accepted ping",
                                   "rejected",
                                   "variant normal",
                                   "variant suicide",
                                   "variant",
                                   "xboard",
                                   "ics -",
                                   "ics example.org",
                                   "ics"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 28: Line(f, Chance(f, 80) ? "protover 2" : "protover 2147483648"); break;
    case 29:
    case 30: {
      // A number after memory is a table size: a small one.
      std::string words;
      for (int n = Below(f, 4) + 1; n > 0; n--) {
        const std::string word = OneOf(f, kWords);
        words += word + " ";
        if (Chance(f, 30)) words += (word == "memory" ? HashSize(f) : number) + " ";
      }
      Line(f, words);
      break;
    }
    case 31: Line(f, OverlongLine(f)); break;
    case 32: Line(f, Chance(f, 50) ? BinaryLine(f) : ControlLine(f)); break;
    case 33: {
      const char* const forms[] = {"", " ", "\t\t", "\r", " \r ", "\f\v"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 34:
    case 35: {
      // Console commands: answered in console mode, unknown in XBoard mode.
      const char* const forms[] = {"db",      "drawboard", "eval",    "reps",     "book",     "help",  "checksum",
                                   "perft 0", "perft 1",   "perft 2", "perft -1", "perft 99", "perft", "perft x"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 36: Line(f, "see " + MoveText(f)); break;
    case 37:
      // The bench searches positions of its own at the depth given; once in a while only.
      Line(f, Chance(f, 15) ? "bench 1" : "see");
      break;
    case 38: Line(f, "otim " + number); break;
    // The GUI's commands: unknown words or no-ops before xboard.
    case 39: Line(f, "analyze", Effect::ANALYZE); break;
    case 40: Line(f, "exit"); break;
    case 41: Line(f, "."); break;
    case 42:
    case 43:
      Line(f, CoordinateMove(f));
      if (Chance(f, 30)) Line(f, "go");
      break;
    case 44: {
      const char* const forms[] = {"memory", "memory x", "memory -5", "memory 1.5", "memory +8", "memory 007"};
      Line(f, Chance(f, 80) ? "memory " + HashSize(f) : OneOf(f, forms));
      // The GUI sends its cores with its memory: the next searches run helpers.
      if (Chance(f, 50)) Line(f, "cores " + std::to_string(Below(f, 4) + 1));
      break;
    }
    case 45: {
      const char* const forms[] = {"option Book=0",       "option Book=1", "option",          "option Hash",
                                   "option Hash=",        "option Hash=x", "option Hash=-4",  "option Book",
                                   "option Book=yes",     "option hash=8", "option Ponder=1", "option =1",
                                   "option Book=1 Hash=8"};
      if (Chance(f, 30))
        Line(f, OneOf(f, kMannerOptions));
      else
        Line(f, Chance(f, 40) ? "option Hash=" + HashSize(f) : OneOf(f, forms));
      break;
    }
    case 46: {
      const char* const forms[] = {"hint", "hint", "bk", "post", "post", "nopost", "draw"};
      Line(f, OneOf(f, forms));
      break;
    }
    case 47:
      if (Chance(f, LONG_GAME_PERCENT))
        LongGame(f);
      else
        Line(f, "force");
      break;
    case 48: {
      // Several lines in the analysis, and the root moves it leaves out.
      const char* const forms[] = {"option MultiPV=2",   "option MultiPV=3", "option MultiPV=1", "option MultiPV=0",
                                   "option MultiPV=257", "option MultiPV=x", "option MultiPV",   "exclude all",
                                   "include all",        "exclude",          "include",          "exclude all all"};
      if (Chance(f, 50))
        Line(f, std::string(Chance(f, 60) ? "exclude " : "include ") + MoveText(f));
      else
        Line(f, OneOf(f, forms));
      if (Chance(f, 20)) Line(f, "analyze", Effect::ANALYZE);
      break;
    }
    default:
      Line(f, "usermove " + (Chance(f, 50) ? OneOf(f, kWhiteMoves) : OneOf(f, kBlackMoves)));
      Line(f, "go");
      break;
  }
}

// Words that read the next word as their argument, from the next line when
// the line ends first (result reads its comment so after odd blanks).
const char* const kArgumentReaders[] = {"usermove", "accepted", "rejected", "variant", "ics",
                                        "see",      "result",   "exclude",  "include"};
// The blanks that end a word the engine reads.
const char* const kBlanks = " \t\n\v\f\r";

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = line.find_first_not_of(kBlanks); at != std::string::npos; at = line.find_first_not_of(kBlanks, at)) {
    size_t end = std::min(line.find_first_of(kBlanks, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool MayReadArgument(const std::string& word) {
  for (const char* reader : kArgumentReaders)
    if (word.find(reader) != std::string::npos) return true;
  return false;
}

bool Holds(const std::string& line, std::initializer_list<const char*> parts) {
  for (const char* part : parts)
    if (line.find(part) != std::string::npos) return true;
  return false;
}

// Whether, after line, the engine reads the next line from its first word
// as a command. No word of the line that may read the next line's first
// word as its argument: whatever came before took its argument from this
// line (its first word, or more; a word that reads numbers leaves the next
// word alone unless it starts with a digit, and none of the sender's own
// lines does). Or a reader first and its argument after it on the same
// line, when the line before was read whole. Words are matched as parts,
// for what the engine splits off a number it read ("5usermove").
bool LeavesNothingPending(const std::string& line, bool settled_before) {
  const std::vector<std::string> words = Words(line);
  const auto readers = std::count_if(words.begin(), words.end(), MayReadArgument);
  if (readers == 0) return settled_before || !words.empty();
  const bool plain_blanks = line.find_first_of("\t\v\f\r") == std::string::npos;
  if (!settled_before || readers > 1 || words.size() < 2 || !plain_blanks) return false;
  for (const char* reader : kArgumentReaders)
    if (words[0] == reader) return true;
  return false;
}

// Sends the session's lines and writes down, for the board check, what it
// knows of their effect on the game.
struct Sender {
  Session* session;
  std::mt19937* rng;
  std::string input;
  SessionPlan plan;
  bool settled = true;        // the engine reads the next line from its first word
  bool after_marker = false;  // the last line sent was a marking ping
  int next_marker = FIRST_MARKER;
};

Marker& LastMarker(Sender& t) { return t.plan.markers.empty() ? t.plan.start : t.plan.markers.back(); }

void SendRaw(Sender& t, const std::string& line) {
  t.input += line + "\n";
  t.session->Send(line);
  t.settled = LeavesNothingPending(line, t.settled);
  t.after_marker = false;
}

void SendMarker(Sender& t, Marker m) {
  m.number = t.next_marker++;
  t.plan.markers.push_back(m);
  SendRaw(t, "ping " + std::to_string(m.number));
  t.after_marker = true;
}

// A line sent as it is: any new, setboard or remove in it (even as part of
// a word) may change the game unseen, any exit or go may end the analysis.
// A ping goes first when it is sure to be read as one, so that the check
// pauses only from there.
void SendPlain(Sender& t, const std::string& line) {
  const bool unseen = Holds(line, {"new", "setboard", "remove"});
  if (unseen && t.settled && !t.after_marker) SendMarker(t, Marker());
  SendRaw(t, line);
  if (unseen) LastMarker(t).game_unknown_after = true;
  if (Holds(line, {"exit", "go"})) LastMarker(t).analysis_may_end_after = true;
}

bool IsKnownFen(const std::string& fen) {
  for (const char* known : kKnownFens)
    if (fen == known) return true;
  return false;
}

// The command between two marking pings, once a line with no reader left
// waiting makes sure the first ping is read as one.
void SendMarked(Sender& t, const Item& item) {
  if (!t.settled) SendRaw(t, "random");
  Marker open;
  SendMarker(t, open);
  SendRaw(t, item.text);
  Marker done;
  switch (item.effect) {
    case Effect::NEW_GAME: done.kind = MarkerKind::NEW_GAME; break;
    case Effect::SET_BOARD: done.kind = MarkerKind::SET_BOARD; break;
    case Effect::REMOVE: done.kind = MarkerKind::REMOVE; break;
    default: done.kind = MarkerKind::ANALYZE; break;
  }
  done.fen = item.fen;
  done.known_fen = item.effect == Effect::SET_BOARD && IsKnownFen(item.fen);
  SendMarker(t, done);
}

void Send(Sender& t, const Item& item) {
  const bool marked = item.effect != Effect::NONE && (*t.rng)() % 100 < MARKED_PERCENT;
  if (marked)
    SendMarked(t, item);
  else
    SendPlain(t, item.text);
}

// Runs one session; adds the engine moves checked on a known board to *checked.
void RunSession(uint32_t seed, int* checked) {
  SCOPED_TRACE("fuzz session seed " + std::to_string(seed) + " (VANTREL_FUZZ_SEED=" + std::to_string(seed) +
               " runs it alone)");
  Fuzz f{std::mt19937(seed), {}};
  std::vector<std::string> args = {"hash=" + std::to_string(1 << Below(f, 5))};
  if (Chance(f, 10)) args.push_back("noponder");
  // Sessions of odd seeds drive the program with the parallel start-up.
  const char* program = kBothPrograms[seed % 2];
  SCOPED_TRACE(program);
  Session s(program, args);
  Sender t{&s, &f.rng, "", {}, true, false, FIRST_MARKER};
  if (Chance(f, 50)) {
    t.plan.xboard = true;
    SendPlain(t, "xboard");
    SendPlain(t, "protover 2");
    // An engine that resigns early and offers draws: its games may end in
    // the middle of the session's commands, its moves come after offers.
    if (Chance(f, 30)) {
      SendPlain(t, "option Resign=1");
      SendPlain(t, "option Resign Threshold=100");
      SendPlain(t, "option Offer Draw=1");
    }
  }
  SendPlain(t, Chance(f, 50) ? "hard" : "easy");
  SendPlain(t, "sd " + std::to_string(1 + Below(f, 4)));
  for (int steps = MIN_STEPS + Below(f, MAX_STEPS - MIN_STEPS); steps > 0; steps--) {
    f.items.clear();
    Step(f);
    for (const Item& item : f.items) Send(t, item);
    if (Chance(f, 50)) s.Pause(milliseconds(Below(f, MAX_PAUSE_MS)));
    // A program that ended early: the report above tells enough.
    if (testing::Test::HasFailure()) break;
  }
  // Two harmless words for a command still short of its arguments.
  SendPlain(t, "nopost");
  SendPlain(t, "nopost");
  const std::string pong = "pong " + std::to_string(CLOSING_PING);
  SendPlain(t, "ping " + std::to_string(CLOSING_PING));
  std::string text = s.WaitFor(pong, kPongDeadline);
  EXPECT_NE(text.find(pong), std::string::npos);
  // The run may end while a search runs, by quit or by the end of the input.
  if (Chance(f, 40)) SendPlain(t, "go");
  int status = Chance(f, 30) ? s.EndInput(kExitDeadline) : s.Close(kExitDeadline);
  EXPECT_EQ(status, 0);
  const std::string err = s.Stderr();
  for (const char* mark : {"runtime error", "AddressSanitizer", "LeakSanitizer", "ThreadSanitizer", "***"})
    EXPECT_EQ(err.find(mark), std::string::npos) << "standard error:\n" << err;
  // The log holds all the engine said, the commentary that after xboard is
  // kept off standard output included: the engine's own reports of an
  // inconsistent position or a full stack, and the moves it took.
  const std::string log = ReadFile(s.Dir() + "/logfile.00");
  EXPECT_EQ(log.find("\n*** "), std::string::npos) << Printable(log);
  EXPECT_NE(log.find("bye...\n"), std::string::npos) << Printable(log);
  // Every reply keeps its line whole; after xboard only replies are sent.
  EXPECT_EQ(ControlByteLine(s.Output()), "") << "output:\n" << Printable(s.Output());
  if (t.plan.xboard) {
    // What start-up printed ends with the tables' size.
    const std::string& out = s.Output();
    const size_t head = FindLine(out, std::regex("^hash size="));
    const std::string replies = head == std::string::npos ? out : out.substr(out.find('\n', head) + 1);
    EXPECT_EQ(FirstNonReply(replies), "") << "output after xboard:\n" << Printable(replies);
  }
  if (!testing::Test::HasFailure()) {
    const BoardCheck board = CheckGuiBoard(log, t.plan);
    EXPECT_EQ(board.fault, "") << "log:\n" << Printable(log);
    *checked += board.checked_moves;
  }
  if (testing::Test::HasFailure()) ADD_FAILURE() << "input of the session:\n" << Printable(t.input);
}

// A shard's sessions check this many engine moves on a known board at least
// (they check some dozens): fewer means the board check has stopped looking.
// Under ThreadSanitizer, on a busy machine, the engine moves too slowly for
// any count to hold: that build runs the sessions for their races alone.
#if defined(__SANITIZE_THREAD__)
constexpr int MIN_CHECKED_MOVES = 0;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr int MIN_CHECKED_MOVES = 0;
#else
constexpr int MIN_CHECKED_MOVES = 8;
#endif
#else
constexpr int MIN_CHECKED_MOVES = 8;
#endif

void RunShard(int shard) {
  const char* only = std::getenv("VANTREL_FUZZ_SEED");
  int checked = 0;
  for (int k = shard; k < SESSION_COUNT; k += SHARD_COUNT) {
    const uint32_t seed = BASE_SEED + static_cast<uint32_t>(k);
    if (only && std::strtoul(only, nullptr, 10) != seed) continue;
    RunSession(seed, &checked);
    // One broken session is enough to read; the rest of the shard would bury it.
    if (testing::Test::HasFailure()) return;
  }
  if (!only) {
    EXPECT_GE(checked, MIN_CHECKED_MOVES) << "engine moves checked on a known board";
  }
}

}  // namespace

// The board check starts from these: each must be a position the engine takes.
TEST(Fuzz, KnownPositionsAreTaken) {
  for (const char* fen : kKnownFens) FromFen(fen);
}

TEST(Fuzz, Shard0) { RunShard(0); }
TEST(Fuzz, Shard1) { RunShard(1); }
TEST(Fuzz, Shard2) { RunShard(2); }
TEST(Fuzz, Shard3) { RunShard(3); }
TEST(Fuzz, Shard4) { RunShard(4); }
TEST(Fuzz, Shard5) { RunShard(5); }
TEST(Fuzz, Shard6) { RunShard(6); }
TEST(Fuzz, Shard7) { RunShard(7); }
TEST(Fuzz, Shard8) { RunShard(8); }
TEST(Fuzz, Shard9) { RunShard(9); }
TEST(Fuzz, Shard10) { RunShard(10); }
TEST(Fuzz, Shard11) { RunShard(11); }
static_assert(SHARD_COUNT == 12, "one TEST per shard above");
