// The transposition table: a depth-preferred and an always-replace table addressed by one index.
#pragma once

#include <atomic>
#include <cstdint>

#include "globals.h"

enum HashType : int { HASH_EMPTY = 0, LOWER_BOUND = 1, UPPER_BOUND = 2, EXACT_SCORE = 3 };
constexpr int HASH_MATE_DEPTH = 99999;

// What a probe finds: an entry's fields, read out of its slot.
struct HashEntry {
  uint64_t key;
  int32_t depth;
  int32_t score;
  int32_t type;
  int32_t move;
};

// An entry as the tables keep it: two words of data and a check word, the
// key XOR both. Threads probe and store the same slots at once, each word
// read and written alone (relaxed atomics); a slot holding words of two
// different stores fails the key test, so that a probe never takes one
// entry's score with another's key.
struct HashSlot {
  uint64_t check;
  uint64_t depth_score;  // depth in the low half, score in the high
  uint64_t type_move;    // type in the low half, move in the high
};
static_assert(sizeof(HashSlot) == 24, "a slot pair is 48 bytes");

// The largest table budget in MiB: the byte count must fit hash_size.
constexpr int MAX_HASH_MB = 2047;

extern int32_t hash_size;
extern int32_t hash_entries;
extern uint64_t hash_mask;
extern HashSlot* hash_table;
extern HashSlot* hash_table_dp;
// Per slot, the top byte of the key each table holds there (depth-preferred
// in the low byte): a probe whose signature differs cannot match. Read and
// written as relaxed atomics; one that disagrees with its entry after two
// stores met costs a probe its hit, or the key test rejects the entry.
extern uint16_t* hash_sig;
inline int KeySignature(uint64_t key) { return static_cast<int>(key >> 56); }

// Sets the index for hash_size and prints the size line; the tables are
// made apart, so that a size set before they are needed is the first made.
void SizeHashTables();
// Allocates and touches the tables the index reaches, unless they are made;
// 0 when memory cannot be had (the caller ends the program).
int MakeHashTables();
bool HashTablesMade();
// Sizes and makes both tables.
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
// The words of the tables, each read alone (relaxed atomics): plain moves
// on x86-64, and what the other threads write meanwhile is defined.
inline uint64_t LoadWord(uint64_t& word) { return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed); }
inline int LoadSignatures(uint16_t& sig) { return std::atomic_ref<uint16_t>(sig).load(std::memory_order_relaxed); }
inline int32_t LowHalf(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
inline int32_t HighHalf(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w >> 32)); }
// 1 with the entry of the key in *out when the table (1: depth-preferred,
// 0: always-replace) holds one, else 0. In line: every node probes.
inline int ProbeHash(uint64_t key, int which, HashEntry* out) {
  const uint32_t i = static_cast<uint32_t>(key) & static_cast<uint32_t>(hash_mask);
  // Most probes find another key: the signature, far smaller than the
  // tables, settles those without touching the entry.
  const int both = LoadSignatures(hash_sig[i]);
  const int sig = which ? both & 0xff : both >> 8;
  if (sig != KeySignature(key)) return 0;
  HashSlot* e = which ? &hash_table_dp[i] : &hash_table[i];
  const uint64_t depth_score = LoadWord(e->depth_score), type_move = LoadWord(e->type_move);
  if ((LoadWord(e->check) ^ depth_score ^ type_move) != key) return 0;
  *out = HashEntry{key, LowHalf(depth_score), HighHalf(depth_score), LowHalf(type_move), HighHalf(type_move)};
  return 1;
}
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
