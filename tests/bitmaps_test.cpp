// Bit scans and counts, square relations and the start-up tables against their defining rules.
#include <gtest/gtest.h>

#include <random>

#include "bitmaps.h"
#include "fixtures.h"

namespace {

// Bit n stands for square n, counted from a8 = 0 along each rank to h1 = 63.
uint64_t Squares(std::initializer_list<int> squares) {
  uint64_t set = 0;
  for (int sq : squares) set |= 1ULL << sq;
  return set;
}

// Reference slider attacks: walk each ray square by square on the plain board.
uint64_t WalkRays(int sq, uint64_t occupied, std::initializer_list<std::pair<int, int>> dirs) {
  uint64_t set = 0;
  for (auto [dr, df] : dirs) {
    int r = Row(sq) + dr, f = File(sq) + df;
    while (r >= 0 && r < 8 && f >= 0 && f < 8) {
      set |= 1ULL << (r * 8 + f);
      // The square is added before this test, so the first man met is part of the attack set
      // whatever its colour, and nothing behind it is.
      if (occupied & (1ULL << (r * 8 + f))) break;
      r += dr;
      f += df;
    }
  }
  return set;
}

// Only the four occupancy sets are filled, the plain one and its three rotated copies, which must
// describe the same men. Board, keys and piece sets stay zero, so the result serves the slider
// lookups and is no playable position.
Position FromOccupancy(uint64_t occupied) {
  Position pos{};
  for (int sq = 0; sq < 64; sq++)
    if (occupied & (1ULL << sq)) {
      pos.allpieces |= 1ULL << sq;
      pos.allpieces90 |= 1ULL << rotated90_map[sq];
      pos.allpieces45 |= 1ULL << rotated45_map[sq];
      pos.allpieces315 |= 1ULL << rotated315_map[sq];
    }
  return pos;
}

}  // namespace

TEST(Bitmaps, ScansAndCountsAgreeWithTheirDefinitions) {
  EnsureTables();
  // The scan counts from 1, which leaves 0 free to mean an empty set: the bit of square 0 gives 1
  // and that of square 63 gives 64.
  EXPECT_EQ(GetMSBFast(0), 0);
  EXPECT_EQ(GetMSBFast(bm_mask[0]), 1);
  EXPECT_EQ(GetMSBFast(bm_mask[63]), 64);
  EXPECT_EQ(GetMSBFast(bm_mask[0] | bm_mask[63]), 64);
  EXPECT_EQ(PopCnt(~0ULL), 64);
  EXPECT_EQ(GetNumBitsFast(~0ULL), 64);
  EXPECT_EQ(PopCnt(0), 0);
  EXPECT_EQ(PopCnt(1ULL << 63), 1);
  // The fixed seed makes a failure repeatable.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; i++) {
    uint64_t b = rng() & rng();
    // The AND of two random words still has its top bit near 63 as a rule. Shifting every third
    // word by i % 64 spreads the top bit over the lower positions and brings in empty sets.
    if (i % 3 == 0) b >>= (i % 64);
    ASSERT_EQ(GetMSBFast(b), GetMSBSlow(b)) << b;
    ASSERT_EQ(GetMSBTable(b), GetMSBSlow(b)) << b;
    ASSERT_EQ(PopCnt(b), GetNumBitsSlow(b)) << b;
    ASSERT_EQ(PopCntParallel(b), GetNumBitsSlow(b)) << b;
    ASSERT_EQ(GetNumBitsFast(b), GetNumBitsSlow(b)) << b;
  }
}

TEST(Bitmaps, RotatedMapsArePermutationsMatchingTheDiagrams) {
  for (const int* map : {rotated90_map, rotated45_map, rotated315_map}) {
    uint64_t seen = 0;
    for (int sq = 0; sq < 64; sq++) seen |= 1ULL << map[sq];
    // 64 squares fill all 64 bits only if no two share one. That alone would accept any
    // permutation, so the entries below pin the orientation of each map.
    EXPECT_EQ(seen, ~0ULL);
  }
  struct Entry {
    int sq, r90, r45, r315;
  } entries[] = {{A8, 56, 0, 28}, {H8, 0, 35, 0}, {A1, 63, 28, 63}, {H1, 7, 63, 35}, {E4, 28, 39, 32}, {B7, 49, 4, 29}};
  for (const Entry& e : entries) {
    EXPECT_EQ(rotated90_map[e.sq], e.r90) << e.sq;
    EXPECT_EQ(rotated45_map[e.sq], e.r45) << e.sq;
    EXPECT_EQ(rotated315_map[e.sq], e.r315) << e.sq;
  }
}

TEST(Bitmaps, SquareRelations) {
  struct Case {
    int a, b, direction;
  } cases[] = {{60, 60, NO_DIRECTION},
               {56, 7, NE},
               {0, 63, SE},
               {60, 4, N},
               {1, 18, NO_DIRECTION},
               {63, 56, W},
               {56, 63, E},
               {7, 56, SW},
               {63, 0, NW},
               {4, 60, S}};
  for (const Case& c : cases) EXPECT_EQ(Direction(c.a, c.b), c.direction) << c.a << "->" << c.b;
  EXPECT_EQ(Distance(0, 63), 14);
  // Rows and files are added up: 28 to 35 is one diagonal step but counts 1 + 1 = 2.
  EXPECT_EQ(Distance(28, 35), 2);
}

TEST(Bitmaps, StepperTables) {
  EnsureTables();
  EXPECT_EQ(knight_map[A8], Squares({B6, C7}));
  EXPECT_EQ(king_map[H1], Squares({G1, G2, H2}));
  EXPECT_EQ(pawn_attacks_w[A2], Squares({B3}));
  EXPECT_EQ(pawn_attacks_b[H7], Squares({G6}));
  // A pawn has no row left to capture into at the far end, so these entries must be empty.
  for (int sq = A8; sq <= H8; sq++) EXPECT_EQ(pawn_attacks_w[sq], 0u);
  for (int sq = A1; sq <= H1; sq++) EXPECT_EQ(pawn_attacks_b[sq], 0u);
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(PopCnt(rank_map[i]), 8);
    EXPECT_EQ(PopCnt(file_map[i]), 8);
  }
  EXPECT_EQ(to_boundary[A1][N], Squares({A2, A3, A4, A5, A6, A7, A8}));
  EXPECT_EQ(to_boundary[A8][N], 0u);
  EXPECT_EQ(to_boundary[E4][NE], Squares({F5, G6, H7}));
  EXPECT_EQ(to_boundary[H4][E], 0u);
  // The set holds the neighbouring files from the next rank onward in White's direction; on the
  // a-file only one such file exists.
  EXPECT_EQ(white_knight_chasers[E4], Squares({D5, D6, D7, D8, F5, F6, F7, F8}));
  EXPECT_EQ(white_knight_chasers[A4], Squares({B5, B6, B7, B8}));
  EXPECT_EQ(black_knight_chasers[H5], Squares({G4, G3, G2, G1}));
}

TEST(Bitmaps, SliderTablesMatchRayWalks) {
  EnsureTables();
  EXPECT_EQ(rank_attacks[A1][0], Squares({B1, C1, D1, E1, F1, G1, H1}));
  // The second index is the occupancy of the rank, bit 3 being the d-file: from a1 the attack runs
  // up to and including d1.
  EXPECT_EQ(rank_attacks[A1][1 << 3], Squares({B1, C1, D1}));
  Position empty = FromOccupancy(0);
  EXPECT_EQ(GenBishopMap(&empty, A1), Squares({B2, C3, D4, E5, F6, G7, H8}));
  EXPECT_EQ(GenBishopMap(&empty, H8), Squares({A1, B2, C3, D4, E5, F6, G7}));
  EXPECT_EQ(GenBishopMap(&empty, A8), Squares({B7, C6, D5, E4, F3, G2, H1}));
  std::mt19937_64 rng(11);
  for (int i = 0; i < 3000; i++) {
    uint64_t occupied = rng() & rng();
    Position pos = FromOccupancy(occupied);
    int sq = static_cast<int>(rng() % 64);
    // WalkRays starts one step away from sq, so a man on sq itself must make no difference to the
    // table lookup either.
    ASSERT_EQ(GenRookMap(&pos, sq), WalkRays(sq, occupied, {{-1, 0}, {1, 0}, {0, -1}, {0, 1}})) << sq;
    ASSERT_EQ(GenBishopMap(&pos, sq), WalkRays(sq, occupied, {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}})) << sq;
  }
}
