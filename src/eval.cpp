// Static evaluation: pawn structure, pieces and mobility, kings, development, and the sum of them.
#include "eval.h"

#include <array>

#include "bitmaps.h"
#include "position.h"

namespace {

// Placement tables in White's orientation (index 0 = a8); Black looks them up
// through FlipRank.
constexpr int pawn_pst[64] = {
    0,  0,  0,  0,  0,  0,  0,  0,   //
    30, 30, 30, 30, 30, 30, 30, 30,  //
    14, 14, 14, 18, 18, 14, 14, 14,  //
    7,  7,  7,  10, 10, 7,  7,  7,   //
    5,  5,  5,  7,  7,  5,  5,  5,   //
    3,  3,  3,  5,  5,  3,  3,  3,   //
    0,  0,  0,  -3, -3, 0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,
};

// Bonus for a pawn with no enemy pawn ahead on its file, by row (row 1 = seventh rank).
constexpr int PASSED_PAWN_RANK[8] = {0, 75, 45, 25, 15, 12, 10, 0};

// Not left-right symmetric on purpose (b4 0, g4 5).
constexpr int knight_pst[64] = {
    -5,  -5,  -5, -5, -5, -5, -5,  -5,  //
    -5,  0,   10, 10, 10, 10, 0,   -5,  //
    -5,  0,   15, 20, 20, 15, 0,   -5,  //
    -5,  5,   10, 15, 15, 10, 5,   -5,  //
    -5,  0,   10, 15, 15, 10, 5,   -5,  //
    -5,  0,   8,  0,  0,  8,  0,   -5,  //
    -5,  0,   0,  5,  5,  0,  0,   -5,  //
    -10, -10, -5, -5, -5, -5, -10, -10,
};

// Symmetric about both centre lines: both kings use their own square.
constexpr int king_endgame_pst[64] = {
    -25, -20, -20, -20, -20, -20, -20, -25,  //
    -20, -10, -10, -10, -10, -10, -10, -20,  //
    -20, -10, 0,   0,   0,   0,   -10, -20,  //
    -20, -10, 0,   10,  10,  0,   -10, -20,  //
    -20, -10, 0,   10,  10,  0,   -10, -20,  //
    -20, -10, 0,   0,   0,   0,   -10, -20,  //
    -20, -10, -10, -10, -10, -10, -10, -20,  //
    -25, -20, -20, -20, -20, -20, -20, -25,
};

// The same file, rank mirrored (a8 <-> a1).
constexpr int FlipRank(int sq) { return sq ^ 56; }

constexpr uint64_t Bit(int sq) { return uint64_t{1} << sq; }
constexpr uint64_t Bits(int a, int b) { return Bit(a) | Bit(b); }
constexpr uint64_t A_FILE = 0x0101010101010101;
// The eight squares of a row (row 0 = rank 8).
constexpr uint64_t RowSquares(int row) { return uint64_t{0xff} << (8 * row); }

// Knights off the edge files on rows 1 to 4 (White) or 3 to 6 (Black) can be outposts.
constexpr uint64_t WHITE_OUTPOST_ZONE = 0x000000007e7e7e7e00;
constexpr uint64_t BLACK_OUTPOST_ZONE = 0x007e7e7e7e000000;

// The files holding a man of the set, one bit per file, and back to squares.
inline int FilesOf(uint64_t set) {
  set |= set >> 32;
  set |= set >> 16;
  set |= set >> 8;
  return static_cast<int>(set & 255);
}
inline uint64_t FileSquares(int files) { return static_cast<uint64_t>(files) * A_FILE; }
// Files with men but none on a neighbouring file.
inline int LoneFiles(int files) { return files & ~((files << 1) | (files >> 1)); }

// Every square behind the set's men on their files: toward rank 1 (South) or rank 8 (North).
inline uint64_t SouthSpan(uint64_t set) {
  set <<= 8;
  set |= set << 8;
  set |= set << 16;
  return set | set << 32;
}
inline uint64_t NorthSpan(uint64_t set) {
  set >>= 8;
  set |= set >> 8;
  set |= set >> 16;
  return set | set >> 32;
}

inline bool AllOf(uint64_t set, uint64_t squares) { return (set & squares) == squares; }

// Pawns are scored by counting sets rather than one pawn at a time; every
// rule still applies pawn by pawn, so the sum is the same:
// - material and placement: pawns on squares of equal pawn_pst value score
//   alike, so each value's squares score as a count times that value (the
//   faded part truncated per pawn, as for a single pawn);
// - doubled: of the n pawns on a file all but the last one visited pay 20,
//   which is 20 x (pawns - files holding a pawn) for a side;
// - isolated: the pawns of files with no pawn of their side next to them;
// - free file: pawns with no enemy pawn ahead on their own file, by their row
//   seen from their own side.
// Black's pawns are counted with the ranks flipped (a byte swap), so both
// sides read the tables in White's orientation.

// The squares of each non-zero placement value of pawn_pst.
struct PlacementGroup {
  int placement;
  uint64_t squares;
};

constexpr int CountPlacementGroups() {
  int values[64] = {}, count = 0;
  for (int sq = 0; sq < 64; sq++) {
    int i = 0;
    while (i < count && values[i] != pawn_pst[sq]) i++;
    if (i == count && pawn_pst[sq]) values[count++] = pawn_pst[sq];
  }
  return count;
}
constexpr int PLACEMENT_GROUPS = CountPlacementGroups();

constexpr std::array<PlacementGroup, PLACEMENT_GROUPS> MakePlacementGroups() {
  std::array<PlacementGroup, PLACEMENT_GROUPS> g{};
  int count = 0;
  for (int sq = 0; sq < 64; sq++) {
    int p = pawn_pst[sq];
    if (!p) continue;
    int i = 0;
    while (i < count && g[i].placement != p) i++;
    if (i == count) g[count++] = {p, 0};
    g[i].squares |= uint64_t{1} << sq;
  }
  return g;
}
constexpr std::array<PlacementGroup, PLACEMENT_GROUPS> placement_groups = MakePlacementGroups();

// What one pawn's placement is worth as pieces come off: fade = 7600 -
// material, product first, truncated toward zero.
constexpr int FadedPlacement(int placement, int fade) { return placement + fade * placement / MATERIAL_SCALE; }

// Every piece value is a multiple of MATERIAL_STEP, and so is the material on
// the board: the faded values are tabled for material 0, 200, ... up to twice
// the initial material (promotions take it past the initial 7600), and worked
// out for any other.
constexpr int MATERIAL_STEP = 200;
constexpr int FADE_STEPS = 2 * MATERIAL_SCALE / MATERIAL_STEP + 1;
using Placements = std::array<int, PLACEMENT_GROUPS>;

constexpr std::array<Placements, FADE_STEPS> MakeFadedPlacements() {
  std::array<Placements, FADE_STEPS> table{};
  for (int step = 0; step < FADE_STEPS; step++)
    for (int i = 0; i < PLACEMENT_GROUPS; i++)
      table[step][i] = FadedPlacement(placement_groups[i].placement, MATERIAL_SCALE - step * MATERIAL_STEP);
  return table;
}
constexpr std::array<Placements, FADE_STEPS> faded_placements = MakeFadedPlacements();

// The faded values for this much material: the table's row, or worked out
// into scratch.
inline const int* FadedPlacements(int material, Placements* scratch) {
  unsigned step = static_cast<unsigned>(material) / MATERIAL_STEP;
  if (step < FADE_STEPS && static_cast<int>(step) * MATERIAL_STEP == material) return faded_placements[step].data();
  for (int i = 0; i < PLACEMENT_GROUPS; i++)
    (*scratch)[i] = FadedPlacement(placement_groups[i].placement, MATERIAL_SCALE - material);
  return scratch->data();
}

// Material and placement, White minus Black (Black's set rank-flipped), for
// this much non-pawn material of both sides on the board.
inline int PawnMaterial(uint64_t white, uint64_t black, int material) {
  Placements scratch;
  const int* faded = FadedPlacements(material, &scratch);
  int s = PieceVal(PAWN) * (PopCnt(white) - PopCnt(black));
  for (int i = 0; i < PLACEMENT_GROUPS; i++) {
    uint64_t squares = placement_groups[i].squares;
    s += faded[i] * (PopCnt(white & squares) - PopCnt(black & squares));
  }
  return s;
}

// What doubled and isolated pawns cost one side.
inline int PawnWeaknesses(uint64_t own) {
  int files = FilesOf(own);
  return 20 * (PopCnt(own) - PopCnt(static_cast<uint64_t>(files))) + 15 * PopCnt(own & FileSquares(LoneFiles(files)));
}

// Free-file bonuses, White minus Black; the sets as on the board.
inline int FreeFiles(uint64_t white, uint64_t black) {
  uint64_t white_free = white & ~SouthSpan(black);
  uint64_t black_free = __builtin_bswap64(black & ~NorthSpan(white));
  int s = 0;
  for (int row = 1; row < 7; row++)
    s += PASSED_PAWN_RANK[row] * (PopCnt(white_free & RowSquares(row)) - PopCnt(black_free & RowSquares(row)));
  return s;
}

inline int Pawns(const Position* p) {
  uint64_t white = p->white_pawns, black = __builtin_bswap64(p->black_pawns);
  return PawnMaterial(white, black, p->white_material + p->black_material) - PawnWeaknesses(white) +
         PawnWeaknesses(black) + FreeFiles(p->white_pawns, p->black_pawns);
}

// File plus rank distance between two squares, tabled.
constexpr std::array<std::array<int8_t, 64>, 64> MakeDistances() {
  std::array<std::array<int8_t, 64>, 64> d{};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) {
      int rows = Row(a) - Row(b), files = File(a) - File(b);
      d[a][b] = static_cast<int8_t>((rows < 0 ? -rows : rows) + (files < 0 ? -files : files));
    }
  return d;
}
constexpr std::array<std::array<int8_t, 64>, 64> square_distance = MakeDistances();

// The value of a piece kind and its back-rank cost in the opening are the same
// for every piece of a side, so they are counted over the sets; the rest is
// scored piece by piece.

inline int Knights(const Position* p) {
  uint64_t white = p->white_knights, black = p->black_knights;
  int s = PieceVal(KNIGHT) * (PopCnt(white) - PopCnt(black));
  if (p->game_stage == OPENING)  // undeveloped in the opening
    s -= 10 * (PopCnt(white & RowSquares(Row(A1))) - PopCnt(black & RowSquares(Row(A8))));
  for (uint64_t set = white; set;) {
    int sq = PopHighest(&set);
    s += knight_pst[sq] - square_distance[sq][p->black_king];
  }
  for (uint64_t set = black; set;) {
    int sq = PopHighest(&set);
    s -= knight_pst[FlipRank(sq)] - square_distance[sq][p->white_king];
  }
  for (uint64_t set = white & WHITE_OUTPOST_ZONE; set;) {
    int sq = PopHighest(&set);
    if (!(white_knight_chasers[sq] & p->black_pawns)) s += 30;
    // A pawn on one of the two squares diagonally behind it.
    if (p->white_pawns & (uint64_t{5} << (sq + 7))) s += 15;
  }
  for (uint64_t set = black & BLACK_OUTPOST_ZONE; set;) {
    int sq = PopHighest(&set);
    if (!(black_knight_chasers[sq] & p->white_pawns)) s -= 30;
    if (p->black_pawns & (uint64_t{5} << (sq - 9))) s -= 15;
  }
  return s;
}

inline int Mobility(const Position* p, uint64_t attacks, int side) {
  return PopCnt(attacks & ~(side == WHITE ? p->white_pieces : p->black_pieces));
}

// Bishops shut in on a7/b8 or h7/g8 by the enemy pawns that took their way
// out: how many. The squares are White's; flip = 56 gives Black's.
inline int TrappedBishops(uint64_t bishops, uint64_t enemy_pawns, int flip) {
  int trapped = 0;
  if (uint64_t queenside = bishops & Bits(A7 ^ flip, B8 ^ flip))
    if (AllOf(enemy_pawns, Bits(B6 ^ flip, C7 ^ flip))) trapped += PopCnt(queenside);
  if (uint64_t kingside = bishops & Bits(H7 ^ flip, G8 ^ flip))
    if (AllOf(enemy_pawns, Bits(G6 ^ flip, F7 ^ flip))) trapped += PopCnt(kingside);
  return trapped;
}

inline int Bishops(const Position* p) {
  uint64_t white = p->white_bishops, black = p->black_bishops;
  int s = PieceVal(BISHOP) * (PopCnt(white) - PopCnt(black));
  if (p->game_stage == OPENING)  // undeveloped in the opening
    s -= 8 * (PopCnt(white & RowSquares(Row(A1))) - PopCnt(black & RowSquares(Row(A8))));
  // The pair; a third adds nothing.
  if (white & (white - 1)) s += 30;
  if (black & (black - 1)) s -= 30;
  s -= 150 * (TrappedBishops(white, p->black_pawns, 0) - TrappedBishops(black, p->white_pawns, 56));
  int mobility = 0;
  for (uint64_t set = white; set;) mobility += Mobility(p, GenBishopMap(p, PopHighest(&set)), WHITE);
  for (uint64_t set = black; set;) mobility -= Mobility(p, GenBishopMap(p, PopHighest(&set)), BLACK);
  return s + 2 * mobility;
}

inline int Queens(const Position* p) {
  int s = PieceVal(QUEEN) * (PopCnt(p->white_queens) - PopCnt(p->black_queens)), mobility = 0;
  for (uint64_t set = p->white_queens; set;) mobility += Mobility(p, GenQueenMap(p, PopHighest(&set)), WHITE);
  for (uint64_t set = p->black_queens; set;) mobility -= Mobility(p, GenQueenMap(p, PopHighest(&set)), BLACK);
  return s + 2 * mobility;
}

// Rooks shut in the corner by their own king and pawns: how many. The squares
// are White's; flip = 56 gives Black's.
inline int TrappedRooks(uint64_t rooks, int king, uint64_t pawns, int flip) {
  int trapped = 0;
  if (uint64_t kingside = rooks & Bits(G1 ^ flip, H1 ^ flip))
    if ((Bits(F1 ^ flip, G1 ^ flip) & Bit(king)) && (pawns & Bits(H2 ^ flip, H3 ^ flip)) &&
        (pawns & Bits(G2 ^ flip, G3 ^ flip)))
      trapped += PopCnt(kingside);
  if (uint64_t queenside = rooks & Bits(A1 ^ flip, B1 ^ flip))
    if ((Bits(C1 ^ flip, B1 ^ flip) & Bit(king)) && (pawns & Bits(A2 ^ flip, A3 ^ flip)) &&
        (pawns & Bits(B2 ^ flip, B3 ^ flip)))
      trapped += PopCnt(queenside);
  return trapped;
}

// One side's rooks, positive: White's for flip = 0, Black's for flip = 56.
// What needs no attack set is counted over the whole set at once; each rook
// still looks along its file, and along its rank on the enemy's second rank
// while the enemy king stands on its home rank.
template <int flip>
inline int SideRooks(const Position* p) {
  constexpr bool white = flip == 0;
  uint64_t rooks = white ? p->white_rooks : p->black_rooks;
  uint64_t heavy = rooks | (white ? p->white_queens : p->black_queens);
  int enemy_king = white ? p->black_king : p->white_king;
  uint64_t open_files = FileSquares(~FilesOf(p->white_pawns | p->black_pawns) & 255);
  int s = PieceVal(ROOK) * PopCnt(rooks) + 10 * PopCnt(rooks & open_files);
  for (uint64_t set = rooks; set;)
    if (FileAttacks(p, PopHighest(&set)) & heavy) s += 5;
  if (Row(enemy_king ^ flip) == Row(A8))
    for (uint64_t set = rooks & RowSquares(Row(A7 ^ flip)); set;)
      if (RankAttacks(p, PopHighest(&set)) & heavy) s += 40;
  return s -
         75 * TrappedRooks(rooks, white ? p->white_king : p->black_king, white ? p->white_pawns : p->black_pawns, flip);
}

inline int Rooks(const Position* p) { return SideRooks<0>(p) - SideRooks<56>(p); }

// Cost of castling rights given up without castling; kingside and queenside
// are the side's two right bits.
constexpr int LostCastling(int rights, int kingside, int queenside) {
  if (!(rights & (kingside | queenside))) return 35;
  if (!(rights & kingside)) return 25;
  if (!(rights & queenside)) return 20;
  return 0;
}

// LostCastling of each side by the four right bits, tabled.
constexpr int ALL_RIGHTS = WHITE_KINGSIDE | WHITE_QUEENSIDE | BLACK_KINGSIDE | BLACK_QUEENSIDE;
struct LostCastlingTable {
  int white[ALL_RIGHTS + 1], black[ALL_RIGHTS + 1];
};
constexpr LostCastlingTable MakeLostCastling() {
  LostCastlingTable t{};
  for (int rights = 0; rights <= ALL_RIGHTS; rights++) {
    t.white[rights] = LostCastling(rights, WHITE_KINGSIDE, WHITE_QUEENSIDE);
    t.black[rights] = LostCastling(rights, BLACK_KINGSIDE, BLACK_QUEENSIDE);
  }
  return t;
}
constexpr LostCastlingTable lost_castling = MakeLostCastling();

inline int Kings(const Position* p) {
  int k = 0;
  if (p->game_stage == ENDGAME || p->game_stage == LATE_ENDGAME)
    k = king_endgame_pst[p->white_king] - king_endgame_pst[p->black_king];
  int rights = p->castling_rights & ALL_RIGHTS;
  if (!p->white_castled) k -= lost_castling.white[rights];
  if (!p->black_castled) k += lost_castling.black[rights];
  return k;
}

inline int Development(const Position* p) {
  uint64_t white_minors = p->white_knights | p->white_bishops;
  uint64_t black_minors = p->black_knights | p->black_bishops;
  int s = 0;
  // A minor piece in front of its unmoved centre pawn blocks it.
  if ((white_minors & Bits(E3, E4)) && (p->white_pawns & Bits(E2, E3))) s -= 40;
  if ((white_minors & Bits(D3, D4)) && (p->white_pawns & Bits(D2, D3))) s -= 40;
  if ((black_minors & Bits(E6, E5)) && (p->black_pawns & Bits(E7, E6))) s += 40;
  if ((black_minors & Bits(D6, D5)) && (p->black_pawns & Bits(D7, D6))) s += 40;
  return s;
}

// King cover, as a cost for the king's side. Squares are White's; flip = 56
// gives Black's.

// One file of a queenside king: its pawn on the second, third or fourth rank.
inline int QueensideFileCost(uint64_t pawns, int file, int flip) {
  if (pawns & Bit((A2 + file) ^ flip)) return 0;
  if (pawns & Bit((A3 + file) ^ flip)) return 10;
  if (pawns & Bit((A4 + file) ^ flip)) return 25;
  return pawns & (A_FILE << file) ? 35 : 45;
}

// The f-, g- and h-file cover of a king on the kingside; minors on g2/g3
// make up a little for a g-pawn that has gone.
inline int KingsideCost(uint64_t pawns, uint64_t minors, int flip) {
  int cost = 0;
  if (!(pawns & Bit(F2 ^ flip))) {
    if (pawns & Bit(F3 ^ flip))
      cost += 5;
    else if (pawns & Bit(F4 ^ flip))
      cost += 12;
    else if (pawns & Bit(F5 ^ flip))
      cost += 17;
    else
      cost += 22;
  }
  if (!(pawns & Bit(G2 ^ flip))) {
    if (pawns & Bit(G3 ^ flip)) {
      cost += 10;
    } else {
      cost += pawns & Bit(G4 ^ flip) ? 25 : pawns & (A_FILE << 6) ? 35 : 45;
      if (minors & Bits(G2 ^ flip, G3 ^ flip)) cost -= 7;
    }
  }
  if (!(pawns & Bit(H2 ^ flip))) {
    if (pawns & Bit(H3 ^ flip))
      cost += 10;
    else if (pawns & Bit(H4 ^ flip))
      cost += 25;
    else
      cost += pawns & (A_FILE << 7) ? 35 : 45;
  }
  return cost;
}

// What the cover of one king costs its side (0 or more).
inline int ShieldCost(int king, int castled, uint64_t pawns, uint64_t minors, int flip) {
  int f = File(king);
  if (f <= 2)
    return QueensideFileCost(pawns, 0, flip) + QueensideFileCost(pawns, 1, flip) + QueensideFileCost(pawns, 2, flip);
  if (f <= 4) return (castled ? 0 : 45) + 30 * (7 - Row(king ^ flip));
  return KingsideCost(pawns, minors, flip);
}

inline int KingSafety(const Position* p) {
  return ShieldCost(p->black_king, p->black_castled, p->black_pawns, p->black_knights | p->black_bishops, 56) -
         ShieldCost(p->white_king, p->white_castled, p->white_pawns, p->white_knights | p->white_bishops, 0);
}

}  // namespace

int BishopMobility(Position* position, int sq, int side) {
  return Mobility(position, GenBishopMap(position, sq), side);
}

int QueenMobility(Position* position, int sq, int side) { return Mobility(position, GenQueenMap(position, sq), side); }

int EvalPawns(Position* position) { return Pawns(position); }
int EvalKnights(Position* position) { return Knights(position); }
int EvalBishops(Position* position) { return Bishops(position); }
int EvalQueens(Position* position) { return Queens(position); }
int EvalRooks(Position* position) { return Rooks(position); }
int EvalKings(Position* position) { return Kings(position); }
int EvalDevelopment(Position* position) { return Development(position); }
int EvalKingSafety(Position* position) { return KingSafety(position); }

int Eval(Position* position, int alpha, int beta) {
  (void)alpha;
  (void)beta;
  const Position* p = position;
  int s = Pawns(p) + Bishops(p) + Knights(p) + Queens(p) + Rooks(p) + Kings(p);
  int stage = p->game_stage;
  if (stage == OPENING) s += Development(p);
  if (stage == OPENING || stage == MIDDLEGAME)
    s += KingSafetyShare(KingSafety(p), p->white_material + p->black_material);
  // Negated for Black without a branch: the side to move alternates from one
  // call to the next.
  int negate = -static_cast<int>(p->player != WHITE);
  return (s ^ negate) - negate;
}

int EvalMaterial(Position* position) {
  int m = position->white_material - position->black_material +
          PieceVal(PAWN) * (PopCnt(position->white_pawns) - PopCnt(position->black_pawns));
  return position->player == WHITE ? m : -m;
}
