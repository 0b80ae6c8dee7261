// Transposition table sizing, probing and the two-table replacement rule.
#include "hash.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <semaphore>

#include "output.h"
#include "platform.h"

int32_t hash_size = 134217728;
int32_t hash_entries = 0;
uint64_t hash_mask = 0;
HashSlot* hash_table = nullptr;
HashSlot* hash_table_dp = nullptr;
uint16_t* hash_sig = nullptr;

namespace {

size_t table_bytes = 0;
size_t sig_bytes = 0;
// 1 while the tables hold nothing a search stored: fresh tables are, and
// so are cleared ones until the next store. A clear skips them then.
std::atomic<int> tables_clean{0};

// Fresh pages read as zero, so a new table is empty before the first clear.
void* AllocateBlock(size_t bytes) { return AllocatePages(bytes); }

HashSlot* AllocateTable(size_t slots) {
  table_bytes = slots * sizeof(HashSlot);
  return static_cast<HashSlot*>(AllocateBlock(table_bytes));
}

// The stores that go with the loads of hash.h, word by word.
inline void Put(uint64_t& word, uint64_t v) { std::atomic_ref<uint64_t>(word).store(v, std::memory_order_relaxed); }
inline void PutSig(uint16_t& sig, int v) {
  std::atomic_ref<uint16_t>(sig).store(static_cast<uint16_t>(v), std::memory_order_relaxed);
}

inline uint64_t Pack(int32_t low, int32_t high) {
  return static_cast<uint32_t>(low) | static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32;
}

void FreeBlock(void* block, size_t bytes) { FreePages(block, bytes); }

// Tables are zeroed by several threads: a clear of large tables is bound
// by the memory and, on fresh pages, by the kernel's work to provide them,
// both of which more cores do sooner.
constexpr size_t BYTES_PER_CLEAR_THREAD = 32u << 20;
std::counting_semaphore<MAX_THREADS> slices_done{0};

void ZeroSlice(char* block, size_t bytes, int i, int n) {
  const size_t from = bytes / n * i, to = i == n - 1 ? bytes : bytes / n * (i + 1);
  std::memset(block + from, 0, to - from);
}

// The clear in progress: set before its threads start, read by them.
size_t clear_part = 0;
int clear_slices = 1;

void ZeroTableSlice(int i) {
  ZeroSlice(reinterpret_cast<char*>(hash_table), clear_part, i, clear_slices);
  ZeroSlice(reinterpret_cast<char*>(hash_table_dp), clear_part, i, clear_slices);
  ZeroSlice(reinterpret_cast<char*>(hash_sig), sig_bytes, i, clear_slices);
}

void ZeroSliceThread(int i) {
  ZeroTableSlice(i);
  slices_done.release();
}

// A clear that had fewer threads than it meant to is said once for each
// such pair of counts.
int reported_meant = 0, reported_had = 0;
void ReportFewerClearThreads(int meant, int had) {
  if (meant == reported_meant && had == reported_had) return;
  reported_meant = meant;
  reported_had = had;
  NoticeF("the tables were cleared by %d of %d threads: the system starts no more threads\n", had, meant);
}

// Zeroes the first table_part bytes of each table and all of hash_sig;
// returns once every slice is done. The slices of threads that cannot be
// started are zeroed by the calling thread.
void ZeroTables(size_t table_part) {
  const int n = static_cast<int>(std::min<size_t>(MachineCores(), 1 + 2 * table_part / BYTES_PER_CLEAR_THREAD));
  clear_part = table_part;
  clear_slices = n;
  int started = 1;
  while (started < n && StartThread(ZeroSliceThread, started)) started++;
  for (int i = started; i < n; i++) ZeroTableSlice(i);
  ZeroTableSlice(0);
  for (int i = 1; i < started; i++) slices_done.acquire();
  if (started < n) ReportFewerClearThreads(n, started);
}

}  // namespace

void SizeHashTables() {
  uint32_t size = static_cast<uint32_t>(hash_size);
  hash_entries = static_cast<int32_t>(size / 48u);
  uint64_t mask = 0;
  int k = 0;
  while (static_cast<double>(1ULL << (k + 1)) < static_cast<double>(static_cast<uint32_t>(hash_entries))) {
    mask = mask * 2 + 1;
    k++;
  }
  hash_mask = mask;
  PrintF(PRINT_NOT_TO_GUI, "hash size=%d, max entries=%d, actual entries=%d\n", hash_size, hash_entries, 1 << k);
}

int MakeHashTables() {
  if (hash_table) return 1;
  // The index reaches mask + 1 slots: the rest of the size is never used,
  // and never allocated.
  const size_t slots = hash_mask + 1;
  hash_table = AllocateTable(slots);
  hash_table_dp = AllocateTable(slots);
  sig_bytes = slots * sizeof(uint16_t);
  hash_sig = static_cast<uint16_t*>(AllocateBlock(sig_bytes));
  if (!hash_table || !hash_table_dp || !hash_sig) {
    PrintF(PRINT_NOT_TO_GUI, "*** couldn't allocate the hash tables (%d bytes)\n", hash_size);
    FreeHashTables();
    return 0;
  }
  // Fresh pages read as zero, but the first touch of each costs the kernel
  // time: the tables are touched now, and not in the middle of a search.
  ZeroTables(table_bytes);
  SetFlag(tables_clean, 1);
  return 1;
}

int InitHashTable() {
  SizeHashTables();
  return MakeHashTables();
}

bool HashTablesMade() { return hash_table != nullptr; }

void ClearHash() {
  // Tables of size 0 keep their one slot through a clear.
  if (hash_entries <= 0 || !hash_table || Relaxed(tables_clean)) return;
  ZeroTables(table_bytes);
  SetFlag(tables_clean, 1);
}

int ResizeHashTables(int mb, int flag, const char* failure) {
  const int old_size = hash_size;
  if (mb << 20 == old_size) return 1;
  FreeHashTables();
  hash_size = mb << 20;
  if (InitHashTable()) return 1;
  Print(flag, failure);
  hash_size = old_size;
  if (!InitHashTable()) ExitProgram(1);
  return 0;
}

int HashFull() {
  constexpr uint64_t SAMPLE_SLOTS = 1000;
  if (!hash_table) return 0;
  const uint64_t n = hash_mask + 1 < SAMPLE_SLOTS ? hash_mask + 1 : SAMPLE_SLOTS;
  uint64_t used = 0;
  for (uint64_t i = 0; i < n; i++)
    used += (LowHalf(LoadWord(hash_table[i].type_move)) != HASH_EMPTY) +
            (LowHalf(LoadWord(hash_table_dp[i].type_move)) != HASH_EMPTY);
  return static_cast<int>(used * 1000 / (2 * n));
}

void FreeHashTables() {
  FreeBlock(hash_table, table_bytes);
  FreeBlock(hash_table_dp, table_bytes);
  FreeBlock(hash_sig, sig_bytes);
  hash_table = hash_table_dp = nullptr;
  hash_sig = nullptr;
}

namespace {

inline uint32_t Slot(uint64_t key) { return static_cast<uint32_t>(key) & static_cast<uint32_t>(hash_mask); }

inline int SlotDepth(HashSlot* e) { return LowHalf(LoadWord(e->depth_score)); }

// Picks the entry a new result of depth d goes into at the key's index.
HashSlot* ReplacementSlot(uint64_t key, int d) {
  uint32_t i = Slot(key);
  HashSlot* dp = &hash_table_dp[i];
  HashSlot* ar = &hash_table[i];
  uint16_t& sig_word = hash_sig[i];
  int sig = LoadSignatures(sig_word);
  const int dp_depth = SlotDepth(dp);
  if (dp_depth > d) {
    PutSig(sig_word, (sig & 0x00ff) | KeySignature(key) << 8);
    return ar;
  }
  if (dp_depth > SlotDepth(ar)) {
    Put(ar->check, LoadWord(dp->check));
    Put(ar->depth_score, LoadWord(dp->depth_score));
    Put(ar->type_move, LoadWord(dp->type_move));
    sig = (sig & 0x00ff) | (sig & 0x00ff) << 8;
  }
  PutSig(sig_word, (sig & 0xff00) | KeySignature(key));
  return dp;
}

void Store(uint64_t key, int d, int depth, int score, int type, int move) {
  // Read before written: the flag's cache line stays shared between the
  // threads until a clear.
  if (Relaxed(tables_clean)) SetFlag(tables_clean, 0);
  HashSlot* e = ReplacementSlot(key, d);
  const uint64_t depth_score = Pack(depth, score), type_move = Pack(type, move);
  Put(e->check, key ^ depth_score ^ type_move);
  Put(e->depth_score, depth_score);
  Put(e->type_move, type_move);
}

}  // namespace

void StoreExactScore(uint64_t key, const Move* move, int depth, int ply) {
  int s = move->score;
  if (s >= MATE_BOUND)
    Store(key, depth, HASH_MATE_DEPTH, s + ply, EXACT_SCORE, move->move);
  else if (s <= -MATE_BOUND)
    Store(key, depth, HASH_MATE_DEPTH, s - ply, EXACT_SCORE, move->move);
  else
    Store(key, depth, depth, s, EXACT_SCORE, move->move);
}

void StoreLowerBound(uint64_t key, const Move* move, int depth) {
  int s = move->score;
  if (s >= MATE_BOUND)
    Store(key, depth, HASH_MATE_DEPTH, MATE_BOUND, LOWER_BOUND, move->move);
  else
    Store(key, depth, depth, s, LOWER_BOUND, move->move);
}

void StoreUpperBound(uint64_t key, int score, int depth) {
  if (score <= -MATE_BOUND)
    Store(key, depth, HASH_MATE_DEPTH, -MATE_BOUND, UPPER_BOUND, 0);
  else
    Store(key, depth, depth, score, UPPER_BOUND, 0);
}

int HashScoreAtPly(int stored, int ply) {
  if (stored > MATE_BOUND - 1) return stored - ply;
  if (stored < -(MATE_BOUND - 1)) return stored + ply;
  return stored;
}
