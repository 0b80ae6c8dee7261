// The opening book: the book.dat record and file layout, book move choice, and building a book from PGN.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "globals.h"

// One book record, in memory as on disk: 32 bytes, little-endian in the file.
// Only key and count are read; the reserved fields are written as shown.
struct BookEntry {
  uint64_t key;        // key of the position reached after a book move; 0 = "not found"
  int16_t reserved8;   // 0
  int16_t reserved10;  // 0
  uint8_t reserved12;  // 0
  uint8_t reserved13;  // 1
  uint8_t reserved14;  // 0
  uint8_t reserved15;  // 0
  int32_t reserved16;  // 0
  int32_t reserved20;  // 0
  int32_t reserved24;  // 0
  uint32_t count;      // how often the position occurred in the source games
};
static_assert(sizeof(BookEntry) == 32, "a book record is 32 bytes");
static_assert(offsetof(BookEntry, key) == 0 && offsetof(BookEntry, reserved8) == 8 &&
                  offsetof(BookEntry, reserved10) == 10 && offsetof(BookEntry, reserved12) == 12 &&
                  offsetof(BookEntry, reserved13) == 13 && offsetof(BookEntry, reserved16) == 16 &&
                  offsetof(BookEntry, reserved20) == 20 && offsetof(BookEntry, reserved24) == 24 &&
                  offsetof(BookEntry, count) == 28,
              "book record fields sit at their file offsets");

// File layout: a signed 32-bit record count, then the records sorted by key.
constexpr int BOOK_HEADER_SIZE = 4;
constexpr int BOOK_ENTRY_SIZE = 32;
// The one block that holds the records while a book is built.
constexpr int BOOK_LIST_BYTES = 64000000;
constexpr int MAX_BOOK_ENTRIES = BOOK_LIST_BYTES / BOOK_ENTRY_SIZE;
// Half-moves of each game that enter the book.
constexpr int BOOK_PLIES = 30;
// Positions seen fewer times than this are never played.
constexpr uint32_t MIN_BOOK_COUNT = 10;

// The record list of a build in progress: first record and next free one.
extern BookEntry* firstnbe;
extern BookEntry* currentnbe;

// Totals of the last ProcessPGN run.
struct PgnTotals {
  int64_t games;      // games whose move text was read, from the initial position
  int64_t skipped;    // games passed over: they start from a set-up position (FEN tag)
  int64_t positions;  // moves played, all half-moves of all games
  int64_t records;    // records in the list before merging
  int64_t merged;     // records merged into an equal key
  int64_t dropped;    // records that did not fit into the list
};
extern PgnTotals pgn_totals;

void EncodeBookEntry(const BookEntry* entry, unsigned char out[BOOK_ENTRY_SIZE]);
void DecodeBookEntry(const unsigned char in[BOOK_ENTRY_SIZE], BookEntry* entry);
// A fresh record for a position seen once.
BookEntry NewBookEntry(uint64_t key);
void CopyBookEntry(const BookEntry* from, BookEntry* to);

// The record of position's key in book_file, or one with key 0. Reads the
// file afresh; records the file does not hold count as not found.
BookEntry FindPositionInBook(Position* position);
// The search step over record indices low .. high.
BookEntry FindPositionInBook_helper(Position* position, int low, int high);

// Index of the candidate r falls on: counts[i] wide slots in list order,
// zero counts skipped; r must be below the sum of counts.
int ChooseByCount(const uint32_t* counts, int n, uint64_t r);
// A move of the ply-0 list (mptr[0] .. mptr[1], legal moves of position)
// whose successor position is in the book at least MIN_BOOK_COUNT times,
// chosen at random weighted by count (given in *count, of *total for all the
// book's moves, when asked for); nullptr when there is none.
Move* BookMove(Position* position, uint32_t* count = nullptr, uint64_t* total = nullptr);

// For each of the n legal moves of position, the count of the position it
// leads to in the book when that is at least MIN_BOOK_COUNT, else 0; returns
// the sum. The moves are made and taken back on position.
uint64_t BookMoveCounts(Position* position, const Move* moves, int n, uint32_t* counts);
// The book's moves in position as a GUI shows them: one line each, starting
// with a blank, the move and its share of the games, most played first, then
// an empty line; " no book moves" when there are none.
std::string BookMovesText(const Position* position);
// The book's most played move in position, or 0.
int MostPlayedBookMove(const Position* position);

// Sorts n records by key as unsigned 64-bit numbers, in place.
void SortBookEntries(BookEntry* entries, int n);
// Merges runs of equal keys in the sorted list into their first record
// (count = run length; the others get key 0). Returns the records merged away.
int TagDuplicateBookEntries();
// book.dat for probing: opened for update, or for reading only when it may
// not be written; nullptr when it cannot be opened at all.
FILE* OpenBookFile();
// Replaces book.dat (or the file it links to) by the records with a non-zero
// key, in one step, and reopens it as book_file. Returns 1, or 0 with a
// message when the file cannot be written; the previous book is then kept.
int WriteBookEntriesToFile();
// Replaces the file at target by text as a book is replaced: written to a
// temporary file beside it and renamed over it once on the disk. Returns 0,
// or the error (target is then as it was).
int ReplaceFileWith(const std::string& target, const std::string& text);
// Builds book.dat from the games in the PGN file at path. Returns 0 when the
// book was written, 1 when the job failed (the reason has been printed).
int ProcessPGN(const char* path);
