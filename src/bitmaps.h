// Bit scans and counts, square relations and the precomputed attack tables.
#pragma once

#include <cstdint>

#include "globals.h"

// Direction codes: the ray from a square toward an edge (or 8 for "not on one line").
enum Direction : int { N = 0, NW = 1, W = 2, SW = 3, S = 4, SE = 5, E = 6, NE = 7, NO_DIRECTION = 8 };

// The three rotated bit positions of each square.
extern const int rotated90_map[64];
extern const int rotated45_map[64];
extern const int rotated315_map[64];

// The 10x12 mailbox: 0 on the board, 1 off it.
extern const int matrix[120];
extern const int matrix_ind[64];

extern const int knight_off[8], knight_moff[8];
extern const int king_off[8], king_moff[8];
extern const int bishop_off[4], bishop_moff[4];
extern const int rook_off[4], rook_moff[4];
extern const int queen_off[8], queen_moff[8];

extern const int diag_length[16];

// Tables filled once by InitTables and read-only afterwards.
extern uint64_t bm_mask[64];
extern int msb[65536];
extern int num_bits[65536];
extern uint64_t rank_map[8];
extern uint64_t file_map[8];
extern uint64_t knight_map[64];
extern uint64_t king_map[64];
extern uint64_t pawn_attacks_w[64];
extern uint64_t pawn_attacks_b[64];
extern uint64_t rank_attacks[64][256];
extern uint64_t file_attacks[64][256];
extern uint64_t diag_a1h8_attacks[64][256];
extern uint64_t diag_h1a8_attacks[64][256];
extern uint64_t to_boundary[64][8];
// Every square that shares a rank, file or diagonal with the square.
extern uint64_t queen_lines[64];
extern uint64_t white_knight_chasers[64];
extern uint64_t black_knight_chasers[64];
extern int diag_a1h8[64], diag_h1a8[64];
extern int diag_a1h8_start[64], diag_h1a8_start[64];
extern int diag_a1h8_shift[64], diag_h1a8_shift[64];
extern int diag_a1h8_mask[64], diag_h1a8_mask[64];

// 1 + index of the highest set bit, 0 for an empty set. The builtin (one bsr
// instruction on every x86-64, clz on ARM) gives the same answer as the four lookups in
// msb and is what the hot paths use.
inline int GetMSBFast(uint64_t b) { return b ? 64 - __builtin_clzll(b) : 0; }
// Number of set bits, summed over the four 16-bit quarters.
inline int GetNumBitsFast(uint64_t b) {
  return num_bits[b & 0xffff] + num_bits[(b >> 16) & 0xffff] + num_bits[(b >> 32) & 0xffff] + num_bits[b >> 48];
}
// Number of set bits by parallel bit sums on each 32-bit half: no table, no library call.
inline int PopCntParallel(uint64_t b) {
  uint32_t lo = static_cast<uint32_t>(b), hi = static_cast<uint32_t>(b >> 32);
  lo = lo - ((lo >> 1) & 0x55555555u);
  hi = hi - ((hi >> 1) & 0x55555555u);
  lo = (lo & 0x33333333u) + ((lo >> 2) & 0x33333333u);
  hi = (hi & 0x33333333u) + ((hi >> 2) & 0x33333333u);
  uint32_t sum = ((lo + (lo >> 4)) & 0x0f0f0f0fu) + ((hi + (hi >> 4)) & 0x0f0f0f0fu);
  return static_cast<int>((sum * 0x01010101u) >> 24);
}
// Number of set bits: the hardware instruction where the build enables it
// (every 64-bit ARM has one, its vector count).
inline int PopCnt(uint64_t b) {
#if defined(__POPCNT__) || defined(__aarch64__)
  return __builtin_popcountll(b);
#else
  return PopCntParallel(b);
#endif
}
int GetMSBSlow(uint64_t b);
int GetNumBitsSlow(uint64_t b);
// The table form of the bit scan, kept to prove the builtin equals it.
int GetMSBTable(uint64_t b);

// Takes the highest-numbered square out of a non-empty set and returns it:
// sets are visited from h1 toward a8.
inline int PopHighest(uint64_t* set) {
  int sq = GetMSBFast(*set) - 1;
  *set ^= uint64_t{1} << sq;
  return sq;
}

constexpr int Direction(int a, int b) {
  int dr = Row(a) - Row(b), df = File(a) - File(b);
  if (b == a) return NO_DIRECTION;
  if (b < a) {
    if (df == 0) return N;
    if (dr == 0) return W;
    if (dr == df) return NW;
    if (dr == -df) return NE;
    return NO_DIRECTION;
  }
  if (df == 0) return S;
  if (dr == 0) return E;
  if (dr == df) return SE;
  if (dr == -df) return SW;
  return NO_DIRECTION;
}
// File distance plus rank distance.
inline int Distance(int a, int b) {
  int rows = Row(a) - Row(b), files = File(a) - File(b);
  return (rows < 0 ? -rows : rows) + (files < 0 ? -files : files);
}

// A rook's reach along its rank and along its file, up to the first man each way.
inline uint64_t RankAttacks(const Position* pos, int sq) {
  return rank_attacks[sq][(pos->allpieces >> (8 * Row(sq))) & 255];
}
inline uint64_t FileAttacks(const Position* pos, int sq) {
  return file_attacks[sq][(pos->allpieces90 >> (8 * (7 - File(sq)))) & 255];
}
inline uint64_t GenRookMap(const Position* pos, int sq) { return RankAttacks(pos, sq) | FileAttacks(pos, sq); }
inline uint64_t GenBishopMap(const Position* pos, int sq) {
  return diag_a1h8_attacks[sq][(pos->allpieces45 >> diag_a1h8_shift[sq]) & diag_a1h8_mask[sq]] |
         diag_h1a8_attacks[sq][(pos->allpieces315 >> diag_h1a8_shift[sq]) & diag_h1a8_mask[sq]];
}
inline uint64_t GenQueenMap(const Position* pos, int sq) { return GenRookMap(pos, sq) | GenBishopMap(pos, sq); }

// Fills every table above, in dependency order. The slider tables are filled
// by a parallel loop over the squares when built with OpenMP.
void InitTables();
// Fills the four slider attack families alone (used by InitTables).
void InitSliderTables();
// A checksum over every table filled at start-up, for comparing builds.
uint64_t TablesChecksum();
