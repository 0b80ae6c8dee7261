// The transposition table: a depth-preferred and an always-replace table addressed by one index.
#pragma once

#include <cstdint>

#include "globals.h"

enum HashType : int { HASH_EMPTY = 0, LOWER_BOUND = 1, UPPER_BOUND = 2, EXACT_SCORE = 3 };
constexpr int HASH_MATE_DEPTH = 99999;

struct HashEntry {
  uint64_t key;
  int32_t depth;
  int32_t score;
  int32_t type;
  int32_t move;
};
static_assert(sizeof(HashEntry) == 24, "an entry pair is 48 bytes");

// The largest table budget in MiB: the byte count must fit hash_size.
constexpr int MAX_HASH_MB = 2047;

extern int32_t hash_size;
extern int32_t hash_entries;
extern uint64_t hash_mask;
extern HashEntry* hash_table;
extern HashEntry* hash_table_dp;
// Per slot, the top byte of the key each table holds there (depth-preferred
// in the low byte): a probe whose signature differs cannot match.
extern uint16_t* hash_sig;
inline int KeySignature(uint64_t key) { return static_cast<int>(key >> 56); }

// Sizes and allocates both tables and prints the size line; 0 when memory
// cannot be had (the caller ends the program).
int InitHashTable();
void ClearHash();
void FreeHashTables();
// Replaces the tables by tables of mb MiB; 1, or 0 when memory cannot be had,
// in which case failure is printed with flag and tables of the old size are
// made again (the program ends when not even those can be had). The caller
// owns the tables: no search runs.
int ResizeHashTables(int mb, int flag, const char* failure);
// Thousandths of the tables' entries in use, from a sample of their first slots.
int HashFull();
HashEntry* GetHashEntry(uint64_t key, int which);
void StoreExactScore(uint64_t key, const Move* move, int depth, int ply);
void StoreLowerBound(uint64_t key, const Move* move, int depth);
void StoreUpperBound(uint64_t key, int score, int depth);
// Starts loading the slot pair of a key into the cache: a child node probes
// its key first, and the tables are far larger than any cache.
// A quiescence node probes only the depth-preferred table.
inline void PrefetchHashDp(uint64_t key) {
  __builtin_prefetch(&hash_sig[static_cast<uint32_t>(key) & static_cast<uint32_t>(hash_mask)]);
}
// An interior node also stores into its slots before it returns.
inline void PrefetchHash(uint64_t key) {
  uint32_t slot = static_cast<uint32_t>(key) & static_cast<uint32_t>(hash_mask);
  __builtin_prefetch(&hash_sig[slot]);
  __builtin_prefetch(&hash_table_dp[slot]);
  __builtin_prefetch(&hash_table[slot]);
}
// The score an exact entry stands for at the given ply (mate scores are kept relative to the node).
int HashScoreAtPly(int stored, int ply);
