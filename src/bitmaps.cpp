// Bit scans, square relations and the start-up filling of the attack tables.
#include "bitmaps.h"

#include <cstdlib>

#if defined(__SANITIZE_THREAD__) && defined(_OPENMP)
#include <sanitizer/tsan_interface.h>
#endif

namespace {

// Turns square geometry into lookup tables, so that reach and attack questions cost a few reads.
// The rotated and mailbox maps are computed at compile time, while InitTables builds the large
// global tables at start-up: steppers and diagonal numbers, then slider rows for each occupancy of
// a line, then rays to the edge. Slider lookups depend on one bit order shared by the rotated
// maps, the diagonal shifts and masks, and the places WalkLine steps through; a change to one must
// be matched in the others. TablesChecksum folds the results into a single number.
struct Table64 {
  int v[64];
};

// First bit of diagonal d (0..14) in a rotated diagonal set.
constexpr int DiagStart(int d) { return d <= 7 ? d * (d + 1) / 2 : 64 - (15 - d) * (16 - d) / 2; }

// Lays each file out as one byte with its bits in row order, the h-file lowest: square 0 goes to
// bit 56 and square 63 to bit 7. FileAttacks relies on this when it shifts by 8 * (7 - file).
constexpr Table64 MakeRotated90() {
  Table64 t{};
  for (int sq = 0; sq < 64; sq++) t.v[sq] = (7 - File(sq)) * 8 + Row(sq);
  return t;
}

// a1-h8 diagonals (row + file = d), each in order of rising file.
constexpr Table64 MakeRotated45() {
  Table64 t{};
  for (int sq = 0; sq < 64; sq++) {
    int d = Row(sq) + File(sq);
    // Diagonals past the middle one no longer start on file 0. Square 36 has d = 8, which starts
    // at file 1 and bit 36, so it gets bit 36 + 4 - 1 = 39.
    int first_file = d <= 7 ? 0 : d - 7;
    t.v[sq] = DiagStart(d) + File(sq) - first_file;
  }
  return t;
}

// a8-h1 diagonals (7 - file + row = e), each in order of rising row.
constexpr Table64 MakeRotated315() {
  Table64 t{};
  for (int sq = 0; sq < 64; sq++) {
    int e = 7 - File(sq) + Row(sq);
    // Same correction by row: square 56 has e = 14, whose only row is 7, so it gets bit 63 + 7 - 7
    // = 63.
    int first_row = e <= 7 ? 0 : e - 7;
    t.v[sq] = DiagStart(e) + Row(sq) - first_row;
  }
  return t;
}

constexpr Table64 kRot90 = MakeRotated90();
constexpr Table64 kRot45 = MakeRotated45();
constexpr Table64 kRot315 = MakeRotated315();

// Maps square 0 to cell 21 and square 63 to cell 98, inside a border two rows deep and one column
// wide. The largest knight step is 21, so the cells tested stay within 0 to 119.
constexpr Table64 MakeMatrixInd() {
  Table64 t{};
  for (int sq = 0; sq < 64; sq++) t.v[sq] = 21 + 10 * Row(sq) + File(sq);
  return t;
}
constexpr Table64 kMatrixInd = MakeMatrixInd();

// Square step of each direction code.
constexpr int kDirStep[8] = {-8, -9, -1, 7, 8, 9, 1, -7};

}  // namespace

// Spells out the elements because a built-in array cannot be initialised from another array. The
// sources are constexpr, so these arrays hold their values before any code runs.
#define COPY64(name, src)                                                                                       \
  const int name[64] = {src.v[0],  src.v[1],  src.v[2],  src.v[3],  src.v[4],  src.v[5],  src.v[6],  src.v[7],  \
                        src.v[8],  src.v[9],  src.v[10], src.v[11], src.v[12], src.v[13], src.v[14], src.v[15], \
                        src.v[16], src.v[17], src.v[18], src.v[19], src.v[20], src.v[21], src.v[22], src.v[23], \
                        src.v[24], src.v[25], src.v[26], src.v[27], src.v[28], src.v[29], src.v[30], src.v[31], \
                        src.v[32], src.v[33], src.v[34], src.v[35], src.v[36], src.v[37], src.v[38], src.v[39], \
                        src.v[40], src.v[41], src.v[42], src.v[43], src.v[44], src.v[45], src.v[46], src.v[47], \
                        src.v[48], src.v[49], src.v[50], src.v[51], src.v[52], src.v[53], src.v[54], src.v[55], \
                        src.v[56], src.v[57], src.v[58], src.v[59], src.v[60], src.v[61], src.v[62], src.v[63]}

COPY64(rotated90_map, kRot90);
COPY64(rotated45_map, kRot45);
COPY64(rotated315_map, kRot315);
COPY64(matrix_ind, kMatrixInd);
#undef COPY64

const int matrix[120] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 0, 0, 0, 0, 0, 0, 0, 0, 1,  //
                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  //
                         1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Each _off list gives steps in square numbers and its _moff partner the same steps in mailbox
// cells. They are paired by index, so reordering one list alone would test one step and take
// another.
const int knight_off[8] = {-17, -15, -10, -6, 6, 10, 15, 17};
const int knight_moff[8] = {-21, -19, -12, -8, 8, 12, 19, 21};
const int king_off[8] = {-9, -8, -7, -1, 1, 7, 8, 9};
const int king_moff[8] = {-11, -10, -9, -1, 1, 9, 10, 11};
const int bishop_off[4] = {-9, -7, 9, 7};
const int bishop_moff[4] = {-11, -9, 11, 9};
const int rook_off[4] = {-8, 1, 8, -1};
const int rook_moff[4] = {-10, 1, 10, -1};
const int queen_off[8] = {-9, -8, -7, 1, 9, 8, 7, -1};
const int queen_moff[8] = {-11, -10, -9, 1, 11, 10, 9, -1};

const int diag_length[16] = {1, 2, 3, 4, 5, 6, 7, 8, 7, 6, 5, 4, 3, 2, 1, 0};

uint64_t bm_mask[64];
// Holds 1 + the index of the highest bit of a 16-bit value, which leaves 0 free to mean an empty
// value.
int msb[65536];
int num_bits[65536];
uint64_t rank_map[8];
uint64_t file_map[8];
uint64_t knight_map[64];
uint64_t king_map[64];
uint64_t pawn_attacks_w[64];
uint64_t pawn_attacks_b[64];
uint64_t rank_attacks[64][256];
uint64_t file_attacks[64][256];
uint64_t diag_a1h8_attacks[64][256];
uint64_t diag_h1a8_attacks[64][256];
// Rays leave out the square they start from; the second index is a direction code.
uint64_t to_boundary[64][8];
uint64_t queen_lines[64];
uint64_t white_knight_chasers[64];
uint64_t black_knight_chasers[64];
int diag_a1h8[64], diag_h1a8[64];
int diag_a1h8_start[64], diag_h1a8_start[64];
int diag_a1h8_shift[64], diag_h1a8_shift[64];
int diag_a1h8_mask[64], diag_h1a8_mask[64];

int GetMSBSlow(uint64_t b) {
  for (int i = 63; i >= 0; i--)
    if (b & (1ULL << i)) return i + 1;
  return 0;
}

int GetNumBitsSlow(uint64_t b) {
  int n = 0;
  for (int i = 0; i < 64; i++) n += (b >> i) & 1;
  return n;
}

// Tries the 16-bit quarters from the top, since the highest nonzero one decides. With only bit 40
// set, the second quarter reads 256, msb[256] is 9, and 9 + 32 gives 41.
int GetMSBTable(uint64_t b) {
  if (b >> 48) return msb[b >> 48] + 48;
  if ((b >> 32) & 0xffff) return msb[(b >> 32) & 0xffff] + 32;
  if ((b >> 16) & 0xffff) return msb[(b >> 16) & 0xffff] + 16;
  return msb[b & 0xffff];
}

namespace {

// Catches steps that wrap round the board's side, which plain square numbers cannot show: from
// square 32 a knight step of -10 gives 22, a real square, but cell 61 - 12 = 49 is border.
bool OnBoardStep(int sq, int moff) { return matrix[matrix_ind[sq] + moff] == 0; }

void InitLines() {
  for (int sq = 0; sq < 64; sq++) {
    file_map[File(sq)] |= bm_mask[sq];
    rank_map[Row(sq)] |= bm_mask[sq];
  }
}

void InitSteppers() {
  for (int sq = 0; sq < 64; sq++) {
    for (int i = 0; i < 8; i++) {
      if (OnBoardStep(sq, knight_moff[i])) knight_map[sq] |= bm_mask[sq + knight_off[i]];
      if (OnBoardStep(sq, king_moff[i])) king_map[sq] |= bm_mask[sq + king_off[i]];
    }
    // The row test keeps the index from going below 0, and the file tests stop wrapping: 39 - 7
    // would be 32, at the other end of the same row. Row 7 is filled although no white pawn stands
    // there, because AttackedByPawn reads this table from the attacked square.
    if (Row(sq) > 0) {
      if (File(sq) < 7) pawn_attacks_w[sq] |= bm_mask[sq - 7];
      if (File(sq) > 0) pawn_attacks_w[sq] |= bm_mask[sq - 9];
    }
    if (Row(sq) < 7) {
      if (File(sq) > 0) pawn_attacks_b[sq] |= bm_mask[sq + 7];
      if (File(sq) < 7) pawn_attacks_b[sq] |= bm_mask[sq + 9];
    }
  }
}

// Gives each square its two diagonals and its place on them, counted from 1. Square 36 has file 4
// and row 4: diagonal 8, start 4, shift 36 and mask 127 for seven squares. Shift plus start minus
// 1 is 39, the bit rotated45_map gives it.
void InitDiagonalNumbers() {
  for (int sq = 0; sq < 64; sq++) {
    int f = File(sq), r = Row(sq);
    diag_a1h8[sq] = f + r;
    diag_h1a8[sq] = 7 + f - r;
    diag_a1h8_start[sq] = (f < 7 - r ? f : 7 - r) + 1;
    diag_h1a8_start[sq] = (f < r ? f : r) + 1;
    diag_a1h8_shift[sq] = DiagStart(diag_a1h8[sq]);
    // This numbering runs opposite to the one used for the rotated set, hence the 14 minus.
    diag_h1a8_shift[sq] = DiagStart(14 - diag_h1a8[sq]);
    diag_a1h8_mask[sq] = (1 << diag_length[diag_a1h8[sq]]) - 1;
    diag_h1a8_mask[sq] = (1 << diag_length[diag_h1a8[sq]]) - 1;
  }
}

// Walks one line from sq: pos is the slider's place on the line, step its
// move in place units and squares, len the line's length. Adds each square
// reached and stops after the first occupied one.
uint64_t WalkLine(int sq, int pos, int len, int place_step, int sq_step, int occ) {
  // Starts one step away, so the slider's own bit in occ has no effect. The blocker is included
  // whatever its colour: from square 36 at place 4, moving right with bit 6 set, the walk adds 37
  // and 38 and stops.
  uint64_t set = 0;
  for (int p = pos + place_step, s = sq + sq_step; p >= 0 && p < len; p += place_step, s += sq_step) {
    set |= bm_mask[s];
    if (occ & (1 << p)) break;
  }
  return set;
}

void InitSliderSquare(int sq) {
  int f = File(sq), r = Row(sq);
  for (int occ = 0; occ < 256; occ++) {
    rank_attacks[sq][occ] = WalkLine(sq, f, 8, -1, -1, occ) | WalkLine(sq, f, 8, 1, 1, occ);
    file_attacks[sq][occ] = WalkLine(sq, r, 8, -1, -8, occ) | WalkLine(sq, r, 8, 1, 8, occ);
  }
  // Only 1 << length rows are filled for a diagonal; the lookup's mask keeps the index within
  // them. Rising places mean one file right and one row up here, a step of -7, but one row down
  // and one file right on the other diagonal, a step of 9.
  int len45 = diag_length[diag_a1h8[sq]], off45 = diag_a1h8_start[sq] - 1;
  for (int occ = 0; occ < (1 << len45); occ++)
    diag_a1h8_attacks[sq][occ] = WalkLine(sq, off45, len45, 1, -7, occ) | WalkLine(sq, off45, len45, -1, 7, occ);
  int len315 = diag_length[diag_h1a8[sq]], off315 = diag_h1a8_start[sq] - 1;
  for (int occ = 0; occ < (1 << len315); occ++)
    diag_h1a8_attacks[sq][occ] = WalkLine(sq, off315, len315, -1, -9, occ) | WalkLine(sq, off315, len315, 1, 9, occ);
}

void InitBoundaries() {
  for (int sq = 0; sq < 64; sq++) {
    for (int d = 0; d < 8; d++) {
      int s = sq;
      for (int i = 0; i < 7; i++) {
        int next = s + kDirStep[d];
        // Ends vertical rays. Sideways and diagonal rays can wrap and still land on 0 to 63, so
        // they are also checked against the starting square: from 39 a step of 9 gives 48, seven
        // files but two rows away, and the ray stops.
        if (next < 0 || next > 63) break;
        bool vertical = d == N || d == S;
        bool horizontal = d == E || d == W;
        if (horizontal && Row(next) != Row(sq)) break;
        if (!vertical && !horizontal && std::abs(File(next) - File(sq)) != std::abs(Row(next) - Row(sq))) break;
        to_boundary[sq][d] |= bm_mask[next];
        s = next;
      }
      queen_lines[sq] |= to_boundary[sq][d];
    }
  }
  // Needs a loop of its own, as it reads the finished rays of the square to the right. Square 36
  // gets 27, 19, 11, 3 and 29, 21, 13, 5 for white: the neighbouring files strictly ahead, without
  // 35 and 37.
  for (int sq = 0; sq < 64; sq++) {
    if (File(sq) > 0) {
      white_knight_chasers[sq] |= to_boundary[sq - 1][N];
      black_knight_chasers[sq] |= to_boundary[sq - 1][S];
    }
    if (File(sq) < 7) {
      white_knight_chasers[sq] |= to_boundary[sq + 1][N];
      black_knight_chasers[sq] |= to_boundary[sq + 1][S];
    }
  }
}

// The loop's closing barrier, which orders every square's rows before any
// later read, lives in the OpenMP runtime, which ThreadSanitizer cannot see
// into: each iteration's writes would be reported as racing with the tables'
// readers. ThreadSanitizer builds state that ordering itself, and only it: a
// race between two iterations, or with any other thread, is still reported,
// which a suppression matching the runtime's frames would hide. Other builds
// carry no trace of it.
#if defined(__SANITIZE_THREAD__) && defined(_OPENMP)
char slider_tables_filled;  // its address names the barrier
// Must come after the iteration's last table write, since a release orders only what precedes it;
// the acquire after the loop then picks up the releases of all the iterations.
inline void SquareFilled() { __tsan_release(&slider_tables_filled); }
inline void AllSquaresFilled() { __tsan_acquire(&slider_tables_filled); }
#else
inline void SquareFilled() {}
inline void AllSquaresFilled() {}
#endif

// Depends on the order of the values, because h is shifted and added in before the XOR; swapped
// entries therefore normally change the result.
uint64_t Mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  return h;
}

template <typename T, size_t Count>
uint64_t MixArray(uint64_t h, const T (&a)[Count]) {
  for (size_t i = 0; i < Count; i++) h = Mix(h, static_cast<uint64_t>(a[i]));
  return h;
}

// Chosen for two-dimensional tables as the more specialised overload; each row then goes to the
// one-dimensional form above.
template <typename T, size_t Rows, size_t Cols>
uint64_t MixArray(uint64_t h, const T (&a)[Rows][Cols]) {
  for (size_t i = 0; i < Rows; i++) h = MixArray(h, a[i]);
  return h;
}

}  // namespace

// Reads the diagonal numbers, so InitDiagonalNumbers must have run. Rows are assigned rather than
// ORed, so a repeated call writes the same values, but no other thread may read the tables
// meanwhile.
void InitSliderTables() {
  // Each iteration writes only its own square's rows and reads tables built
  // before the loop, so the squares can be filled in any order.
#ifdef _OPENMP
#pragma omp parallel for schedule(static)
#endif
  for (int sq = 0; sq < 64; sq++) {
    InitSliderSquare(sq);
    SquareFilled();
  }
  AllSquaresFilled();
}

// Order matters: slider rows take their lengths and places from InitDiagonalNumbers, and with
// those still zero each diagonal would be treated as one square long. The 16-bit tables use the
// slow scans, which need no table themselves.
void InitTables() {
  for (int v = 0; v < 65536; v++) {
    num_bits[v] = GetNumBitsSlow(static_cast<uint64_t>(v));
    msb[v] = GetMSBSlow(static_cast<uint64_t>(v));
  }
  InitLines();
  InitSteppers();
  InitDiagonalNumbers();
  InitSliderTables();
  InitBoundaries();
}

// The order of these lines is part of the result, so moving or adding one changes the checksum
// even when the tables stay the same.
uint64_t TablesChecksum() {
  uint64_t h = 0;
  h = MixArray(h, bm_mask);
  h = MixArray(h, msb);
  h = MixArray(h, num_bits);
  h = MixArray(h, rank_map);
  h = MixArray(h, file_map);
  h = MixArray(h, knight_map);
  h = MixArray(h, king_map);
  h = MixArray(h, pawn_attacks_w);
  h = MixArray(h, pawn_attacks_b);
  h = MixArray(h, rank_attacks);
  h = MixArray(h, file_attacks);
  h = MixArray(h, diag_a1h8_attacks);
  h = MixArray(h, diag_h1a8_attacks);
  h = MixArray(h, to_boundary);
  h = MixArray(h, queen_lines);
  h = MixArray(h, white_knight_chasers);
  h = MixArray(h, black_knight_chasers);
  h = MixArray(h, diag_a1h8_shift);
  h = MixArray(h, diag_h1a8_shift);
  h = MixArray(h, diag_a1h8_mask);
  h = MixArray(h, diag_h1a8_mask);
  return h;
}
