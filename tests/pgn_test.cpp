// The PGN reader on its own: which moves of which games it plays, and what it says of the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fixtures.h"
#include "pgn.h"

namespace {

// Every position the reader reached, as (ply, key).
std::vector<std::pair<int, uint64_t>> reached;

void Record(const Position* pos, int ply) { reached.emplace_back(ply, pos->hash_key); }

PgnRead ReadText(const std::string& text) {
  EnsureTables();
  reached.clear();
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(f, nullptr);
  PgnRead read = ReadPgnGames(f, Record);
  std::fclose(f);
  return read;
}

// The positions the main lines of games give, each game from the start.
std::vector<std::pair<int, uint64_t>> Expected(std::initializer_list<std::initializer_list<const char*>> games) {
  std::vector<std::pair<int, uint64_t>> out;
  for (auto game : games) {
    Position p = FromFen(kStart);
    int ply = 0;
    for (const char* move : game) {
      Play(&p, {move});
      out.emplace_back(++ply, p.hash_key);
    }
  }
  return out;
}

}  // namespace

TEST(PgnRead, PlaysTheMainLineOfEachGameFromTheStart) {
  const PgnRead read = ReadText(
      "[Event \"a {b\"]\n"
      "\n"
      "1. e4 {a comment\n over two lines} e5 (1... c5 2. Nf3 (2. c3)) 2. Nf3! $1 Nc6?! ; rest { of line\n"
      "3. Bb5 1-0 4. a3\n"
      "\n"
      "[Event \"set up\"]\n"
      "[FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n"
      "\n"
      "1. Kd2 *\n"
      "[Event \"c\"]\n"
      "1.d4 0-0 1...d5 *\n");
  EXPECT_EQ(reached, Expected({{"e4", "e5", "Nf3", "Nc6", "Bb5"}, {"d4", "d5"}}));
  EXPECT_EQ(read.games, 2);
  EXPECT_EQ(read.skipped, 1);
  EXPECT_EQ(read.positions, 7);
  EXPECT_EQ(read.error, 0);
  EXPECT_FALSE(read.binary);
  EXPECT_EQ(read.unclosed_line, 0);
}

namespace {

// What the hooks heard of one game.
struct Heard {
  bool setup = false;
  std::vector<std::string> tags;
  int moves = 0;
  std::string result, unplayable;
  int unplayable_ply = 0;
};
std::vector<std::string> heard_tags;
std::vector<Heard> heard;

}  // namespace

// The hooks hear each game's tags, its result and the first token that is
// no legal move, after which the game plays no more; the same file read
// without them plays past that token.
TEST(PgnRead, HooksHearTagsResultsAndTheFirstUnplayableToken) {
  const std::string text =
      "[Event \"a {b\"]  \r\n\r\n1. e4 e5 2. Nf3 1-0\n\n"
      "[ FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]\n\n1. Kd2 *\n"
      "[Event \"c\"]\n1.d4 0-0 1...d5 2. c4 *\n";
  heard.clear();
  heard_tags.clear();
  PgnHooks hooks;
  hooks.on_tag = [](const char* line, int length) { heard_tags.emplace_back(line, length); };
  hooks.on_game = [](bool setup) {
    heard.push_back({});
    heard.back().setup = setup;
    heard.back().tags.swap(heard_tags);
  };
  hooks.on_played = [](int) { heard.back().moves++; };
  hooks.on_result = [](const char* result) { heard.back().result = result; };
  hooks.on_unplayable = [](const char* token, int ply) {
    heard.back().unplayable = token;
    heard.back().unplayable_ply = ply;
  };
  EnsureTables();
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  ASSERT_NE(f, nullptr);
  const PgnRead read = ReadPgnGames(f, hooks);
  std::fclose(f);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].tags, std::vector<std::string>{"[Event \"a {b\"]"});
  EXPECT_EQ(heard[0].moves, 3);
  EXPECT_EQ(heard[0].result, "1-0");
  EXPECT_EQ(heard[0].unplayable, "");
  EXPECT_TRUE(heard[1].setup);
  EXPECT_EQ(heard[1].tags, std::vector<std::string>{"[ FEN \"4k3/8/8/8/8/8/8/4K3 w - - 0 1\"]"});
  EXPECT_EQ(heard[1].moves, 0);
  EXPECT_EQ(heard[2].moves, 1);
  EXPECT_EQ(heard[2].unplayable, "0-0");
  EXPECT_EQ(heard[2].unplayable_ply, 2);
  EXPECT_EQ(heard[2].result, "*");
  EXPECT_EQ(read.games, 2);
  EXPECT_EQ(read.skipped, 1);
  ReadText(text);
  EXPECT_EQ(reached, Expected({{"e4", "e5", "Nf3"}, {"d4", "d5", "c4"}}));
}

TEST(PgnRead, SaysWhereAnUnclosedCommentOpenedAndWhereANulStoppedIt) {
  const PgnRead open =
      ReadText("[Event \"a\"]\n\n1. e4 e5 *\n\n[Event \"b\"]\n\n1. d4 {never\nclosed d5\n\n[Event \"c\"]\n1. c4 *\n");
  EXPECT_EQ(reached, Expected({{"e4", "e5"}, {"d4"}}));
  EXPECT_EQ(open.games, 2);
  EXPECT_EQ(open.unclosed_line, 7);

  const PgnRead binary = ReadText(std::string("[Event \"a\"]\n\n1. e4 e5\0 Nf3 *\n", 28));
  EXPECT_EQ(reached, Expected({{"e4", "e5"}}));
  EXPECT_TRUE(binary.binary);
  EXPECT_EQ(binary.stopped_at, 22);
  EXPECT_EQ(binary.unclosed_line, 0);
}

namespace {

// A stream that gives its text and then fails with EIO, as a disk or a
// terminal that went away does; the text comes in reads of at most step bytes.
struct FailingSource {
  std::string text;
  size_t at, step;
};

ssize_t ReadThenFail(void* cookie, char* buf, size_t size) {
  FailingSource* s = static_cast<FailingSource*>(cookie);
  if (s->at == s->text.size()) {
    errno = EIO;
    return -1;
  }
  size_t n = std::min({size, s->step, s->text.size() - s->at});
  std::memcpy(buf, s->text.data() + s->at, n);
  s->at += n;
  return static_cast<ssize_t>(n);
}

}  // namespace

// A read that fails keeps what came before it, also in the block it failed
// in, and says where: the byte after the last one read.
TEST(PgnRead, AFailedReadKeepsTheGamesBeforeIt) {
  EnsureTables();
  const std::string before =
      "[Event \"a\"]\n\n1. e4 e5 *\n\n" + std::string(70000, ' ') + "\n[Event \"b\"]\n\n1. d4 d5";
  for (size_t step : {before.size(), size_t{1000}}) {
    FailingSource source = {before, 0, step};
    cookie_io_functions_t io = {ReadThenFail, nullptr, nullptr, nullptr};
    FILE* f = fopencookie(&source, "r", io);
    ASSERT_NE(f, nullptr);
    reached.clear();
    const PgnRead read = ReadPgnGames(f, Record);
    std::fclose(f);
    EXPECT_EQ(reached, Expected({{"e4", "e5"}, {"d4", "d5"}})) << step;
    EXPECT_EQ(read.games, 2) << step;
    EXPECT_EQ(read.error, EIO) << step;
    EXPECT_FALSE(read.binary) << step;
    EXPECT_EQ(read.stopped_at, static_cast<int64_t>(before.size()) + 1) << step;
  }
}
