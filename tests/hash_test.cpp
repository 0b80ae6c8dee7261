// Transposition table sizing, the two-table replacement rule and mate-score storage.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "hash.h"

namespace {

// Builds the tables for a budget of mb MiB (a negative value: bytes) and returns the size line.
std::string Build(int bytes) {
  FreeHashTables();
  hash_size = bytes;
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitHashTable(), 1);
  return testing::internal::GetCapturedStdout();
}

Move M(int move, int score) { return Move{move, score}; }

std::optional<HashEntry> GetHashEntry(uint64_t key, int which) {
  HashEntry e;
  if (!ProbeHash(key, which, &e)) return std::nullopt;
  return e;
}

}  // namespace

TEST(Hash, Sizing) {
  struct Case {
    int bytes;
    const char* line;
    uint64_t mask;
  } cases[] = {
      {134217728, "hash size=134217728, max entries=2796202, actual entries=2097152\n", 2097151},
      {3 << 20, "hash size=3145728, max entries=65536, actual entries=32768\n", 32767},
      {1 << 20, "hash size=1048576, max entries=21845, actual entries=16384\n", 16383},
      {0, "hash size=0, max entries=0, actual entries=1\n", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Build(c.bytes), c.line);
    EXPECT_EQ(hash_mask, c.mask);
  }
  // With a single slot every key shares it, and the slot exists in both tables.
  Move m = M(0x1934, 12);
  StoreExactScore(0x1234, &m, 3, 0);
  EXPECT_NE(GetHashEntry(0x1234, 1), std::nullopt);
  ClearHash();  // clears nothing: there are no counted entries
  FreeHashTables();
}

TEST(Hash, ReplacementPrefersDepthAndKeepsTheLoserInTheOtherTable) {
  Build(1 << 20);
  ClearHash();
  EXPECT_EQ(GetHashEntry(0xabcdef, 1), std::nullopt);
  EXPECT_NE(GetHashEntry(0, 1), std::nullopt);  // an empty slot's key is 0
  uint64_t key = 0x5555;
  Move deep = M(0x1934, 40), shallow = M(0x3b7e, 20);
  StoreLowerBound(key, &deep, 5);
  StoreLowerBound(key, &shallow, 3);
  ASSERT_NE(GetHashEntry(key, 1), std::nullopt);
  ASSERT_NE(GetHashEntry(key, 0), std::nullopt);
  EXPECT_EQ(GetHashEntry(key, 1)->depth, 5);
  EXPECT_EQ(GetHashEntry(key, 0)->depth, 3);
  // A tie goes to the depth-preferred table; the old entry moves across only
  // when it is deeper than what the other table holds.
  uint64_t other = key + (hash_mask + 1);  // same slot, another position
  StoreUpperBound(other, -30, 5);
  EXPECT_EQ(GetHashEntry(other, 1)->type, UPPER_BOUND);
  EXPECT_EQ(GetHashEntry(other, 1)->move, 0);
  EXPECT_EQ(GetHashEntry(key, 0)->depth, 5);  // the old depth-5 entry moved over
  ClearHash();
  EXPECT_EQ(GetHashEntry(key, 0), std::nullopt);
  EXPECT_EQ(GetHashEntry(other, 1), std::nullopt);
  FreeHashTables();
}

TEST(Hash, MateScoresAreStoredRelativeToTheNode) {
  Build(1 << 20);
  ClearHash();
  Move mate = M(0x1934, MATE - 9);
  StoreExactScore(1, &mate, 4, 7);
  std::optional<HashEntry> e = GetHashEntry(1, 1);
  ASSERT_NE(e, std::nullopt);
  EXPECT_EQ(e->score, MATE - 9 + 7);
  EXPECT_EQ(e->depth, HASH_MATE_DEPTH);
  EXPECT_EQ(HashScoreAtPly(e->score, 3), MATE - 9 + 4);
  Move mated = M(0x1934, -MATE + 9);
  StoreExactScore(2, &mated, 4, 7);
  EXPECT_EQ(GetHashEntry(2, 1)->score, -MATE + 9 - 7);
  Move lower = M(0x1934, 49800);
  StoreLowerBound(3, &lower, 2);
  EXPECT_EQ(GetHashEntry(3, 1)->score, MATE_BOUND);
  EXPECT_EQ(GetHashEntry(3, 1)->depth, HASH_MATE_DEPTH);
  EXPECT_EQ(GetHashEntry(3, 1)->move, 0x1934);
  StoreUpperBound(4, -49800, 2);
  EXPECT_EQ(GetHashEntry(4, 1)->score, -MATE_BOUND);
  EXPECT_EQ(GetHashEntry(4, 1)->depth, HASH_MATE_DEPTH);
  StoreUpperBound(5, -49699, 2);
  EXPECT_EQ(GetHashEntry(5, 1)->score, -49699);
  EXPECT_EQ(GetHashEntry(5, 1)->depth, 2);
  FreeHashTables();
}

// Threads store into the same slot at once: a slot left with words of two
// stores must match neither key.
TEST(Hash, AnEntryMixedFromTwoStoresMatchesNoKey) {
  Build(1 << 20);
  ClearHash();
  const uint64_t a = 0x7777, b = a + (hash_mask + 1);  // same slot
  Move ma = M(0x1934, 40);
  StoreLowerBound(a, &ma, 5);
  const HashSlot first = hash_table_dp[a & hash_mask];
  StoreUpperBound(b, -20, 6);
  ASSERT_NE(GetHashEntry(b, 1), std::nullopt);
  HashSlot& slot = hash_table_dp[b & hash_mask];
  const HashSlot second = slot;
  for (int word = 0; word < 3; word++) {
    slot = second;
    if (word == 0) slot.check = first.check;
    if (word == 1) slot.depth_score = first.depth_score;
    if (word == 2) slot.type_move = first.type_move;
    hash_sig[b & hash_mask] = static_cast<uint16_t>(KeySignature(a));
    EXPECT_EQ(GetHashEntry(a, 1), std::nullopt) << word;
    hash_sig[b & hash_mask] = static_cast<uint16_t>(KeySignature(b));
    EXPECT_EQ(GetHashEntry(b, 1), std::nullopt) << word;
  }
  slot = second;
  EXPECT_EQ(GetHashEntry(b, 1)->score, -20);
  EXPECT_EQ(GetHashEntry(b, 1)->depth, 6);
  FreeHashTables();
}

// A clear is done by several threads over slices of the tables, and skipped
// while nothing was stored since the last: every store must count.
TEST(Hash, EveryClearAfterAStoreEmptiesEverySlice) {
  Build(64 << 20);
  const uint64_t keys[] = {0, hash_mask / 3, hash_mask / 2 + 1, hash_mask - 1, hash_mask};
  for (int round = 0; round < 2; round++) {
    for (uint64_t slot : keys) {
      const uint64_t key = slot | 0x5a00000000000000ULL;
      Move m = M(0x1934, 10);
      StoreLowerBound(key, &m, 4);
      StoreLowerBound(key + (hash_mask + 1), &m, 3);  // the loser goes to the other table
      ASSERT_NE(GetHashEntry(key, 1), std::nullopt) << slot;
    }
    ClearHash();
    for (uint64_t slot : keys) {
      const uint64_t key = slot | 0x5a00000000000000ULL;
      EXPECT_EQ(GetHashEntry(key, 1), std::nullopt) << round << " " << slot;
      EXPECT_EQ(GetHashEntry(key + (hash_mask + 1), 0), std::nullopt) << round << " " << slot;
      EXPECT_EQ(hash_sig[slot], 0) << round << " " << slot;
    }
  }
  FreeHashTables();
}
