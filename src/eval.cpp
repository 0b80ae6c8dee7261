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

constexpr std::array<int, 256> MakeByteCounts() {
  std::array<int, 256> counts{};
  for (int b = 1; b < 256; b++) counts[b] = (b & 1) + counts[b >> 1];
  return counts;
}
constexpr std::array<int, 256> bits_in_byte = MakeByteCounts();

// Men of the set on one row.
inline int RankCount(uint64_t set, int row) { return bits_in_byte[(set >> (8 * row)) & 255]; }

// The squares of each non-zero placement value of pawn_pst.
struct PlacementGroup {
  int placement;
  uint64_t squares;
};
struct PlacementGroups {
  int count;
  PlacementGroup group[64];
};

constexpr PlacementGroups MakePlacementGroups() {
  PlacementGroups g{};
  for (int sq = 0; sq < 64; sq++) {
    int p = pawn_pst[sq];
    if (!p) continue;
    int i = 0;
    while (i < g.count && g.group[i].placement != p) i++;
    if (i == g.count) g.group[g.count++] = {p, 0};
    g.group[i].squares |= uint64_t{1} << sq;
  }
  return g;
}
constexpr PlacementGroups placement_groups = MakePlacementGroups();

// Material and placement, White minus Black (Black's set rank-flipped). The
// placement of one pawn grows as pieces come off: fade = 7600 - material,
// product first, truncated toward zero.
inline int PawnMaterial(uint64_t white, uint64_t black, int fade) {
  int s = PieceVal(PAWN) * (PopCnt(white) - PopCnt(black));
  for (int i = 0; i < placement_groups.count; i++) {
    const PlacementGroup& g = placement_groups.group[i];
    int n = PopCnt(white & g.squares) - PopCnt(black & g.squares);
    s += n * (g.placement + fade * g.placement / MATERIAL_SCALE);
  }
  return s;
}

// What doubled and isolated pawns cost one side.
inline int PawnWeaknesses(uint64_t own) {
  int files = FilesOf(own);
  int cost = 20 * (PopCnt(own) - bits_in_byte[files]);
  uint64_t isolated = own & FileSquares(LoneFiles(files));
  if (isolated) cost += 15 * PopCnt(isolated);
  return cost;
}

// Free-file bonuses, White minus Black; the sets as on the board.
inline int FreeFiles(uint64_t white, uint64_t black) {
  uint64_t white_free = white & ~SouthSpan(black);
  uint64_t black_free = __builtin_bswap64(black & ~NorthSpan(white));
  int s = 0;
  for (int row = 1; row < 7; row++)
    s += PASSED_PAWN_RANK[row] * (RankCount(white_free, row) - RankCount(black_free, row));
  return s;
}

inline int Pawns(const Position* p) {
  uint64_t white = p->white_pawns, black = __builtin_bswap64(p->black_pawns);
  int fade = MATERIAL_SCALE - (p->white_material + p->black_material);
  return PawnMaterial(white, black, fade) - PawnWeaknesses(white) + PawnWeaknesses(black) +
         FreeFiles(p->white_pawns, p->black_pawns);
}

inline int Knights(const Position* p) {
  int s = 0;
  int back_rank_cost = p->game_stage == OPENING ? 10 : 0;  // undeveloped in the opening
  for (uint64_t set = p->white_knights; set;) {
    int sq = PopHighest(&set);
    s += PieceVal(KNIGHT) + knight_pst[sq] - Distance(sq, p->black_king);
    if (sq >= A1) s -= back_rank_cost;
    if (WHITE_OUTPOST_ZONE & Bit(sq)) {
      if (!(white_knight_chasers[sq] & p->black_pawns)) s += 30;
      // A pawn on one of the two squares diagonally behind it.
      if (p->white_pawns & (uint64_t{5} << (sq + 7))) s += 15;
    }
  }
  for (uint64_t set = p->black_knights; set;) {
    int sq = PopHighest(&set);
    s -= PieceVal(KNIGHT) + knight_pst[FlipRank(sq)] - Distance(sq, p->white_king);
    if (sq <= H8) s += back_rank_cost;
    if (BLACK_OUTPOST_ZONE & Bit(sq)) {
      if (!(black_knight_chasers[sq] & p->white_pawns)) s -= 30;
      if (p->black_pawns & (uint64_t{5} << (sq - 9))) s -= 15;
    }
  }
  return s;
}

inline int Mobility(const Position* p, uint64_t attacks, int side) {
  return PopCnt(attacks & ~(side == WHITE ? p->white_pieces : p->black_pieces));
}

inline int Bishops(const Position* p) {
  int s = 0, mobility = 0;
  int back_rank_cost = p->game_stage == OPENING ? 8 : 0;  // undeveloped in the opening
  uint64_t set = p->white_bishops;
  if (set & (set - 1)) s += 30;  // the pair; a third adds nothing
  while (set) {
    int sq = PopHighest(&set);
    s += PieceVal(BISHOP) - (sq >= A1 ? back_rank_cost : 0);
    mobility += Mobility(p, GenBishopMap(p, sq), WHITE);
    // Shut in on a7/h7 by the pawns that took its way out.
    if (sq == A7 || sq == B8) {
      if (AllOf(p->black_pawns, Bits(B6, C7))) s -= 150;
    } else if (sq == H7 || sq == G8) {
      if (AllOf(p->black_pawns, Bits(G6, F7))) s -= 150;
    }
  }
  set = p->black_bishops;
  if (set & (set - 1)) s -= 30;
  while (set) {
    int sq = PopHighest(&set);
    s -= PieceVal(BISHOP) - (sq <= H8 ? back_rank_cost : 0);
    mobility -= Mobility(p, GenBishopMap(p, sq), BLACK);
    if (sq == A2 || sq == B1) {
      if (AllOf(p->white_pawns, Bits(B3, C2))) s += 150;
    } else if (sq == H2 || sq == G1) {
      if (AllOf(p->white_pawns, Bits(G3, F2))) s += 150;
    }
  }
  return s + 2 * mobility;
}

inline int Queens(const Position* p) {
  int s = 0;
  for (uint64_t set = p->white_queens; set;)
    s += PieceVal(QUEEN) + 2 * Mobility(p, GenQueenMap(p, PopHighest(&set)), WHITE);
  for (uint64_t set = p->black_queens; set;)
    s -= PieceVal(QUEEN) + 2 * Mobility(p, GenQueenMap(p, PopHighest(&set)), BLACK);
  return s;
}

// A rook shut in the corner by its own king and pawns. The squares are
// White's; flip = 56 gives Black's.
inline bool TrappedRook(int sq, int king, uint64_t pawns, int flip) {
  if (Bits(G1 ^ flip, H1 ^ flip) & Bit(sq))
    return (Bits(F1 ^ flip, G1 ^ flip) & Bit(king)) && (pawns & Bits(H2 ^ flip, H3 ^ flip)) &&
           (pawns & Bits(G2 ^ flip, G3 ^ flip));
  if (Bits(A1 ^ flip, B1 ^ flip) & Bit(sq))
    return (Bits(C1 ^ flip, B1 ^ flip) & Bit(king)) && (pawns & Bits(A2 ^ flip, A3 ^ flip)) &&
           (pawns & Bits(B2 ^ flip, B3 ^ flip));
  return false;
}

// One side's rooks, positive. seventh is the row of the enemy's second rank,
// enemy_home the row its king must stand on for the seventh-rank bonus.
int SideRooks(const Position* p, uint64_t rooks, uint64_t heavy, uint64_t pawns, int king, int enemy_king, int seventh,
              int enemy_home, int flip) {
  int s = 0;
  uint64_t all_pawns = p->white_pawns | p->black_pawns;
  while (rooks) {
    int sq = PopHighest(&rooks);
    s += PieceVal(ROOK);
    if (!(all_pawns & (A_FILE << File(sq)))) s += 10;
    if (FileAttacks(p, sq) & heavy) s += 5;
    if (Row(sq) == seventh && Row(enemy_king) == enemy_home && (RankAttacks(p, sq) & heavy)) s += 40;
    if (TrappedRook(sq, king, pawns, flip)) s -= 75;
  }
  return s;
}

inline int Rooks(const Position* p) {
  return SideRooks(p, p->white_rooks, p->white_rooks | p->white_queens, p->white_pawns, p->white_king, p->black_king, 1,
                   0, 0) -
         SideRooks(p, p->black_rooks, p->black_rooks | p->black_queens, p->black_pawns, p->black_king, p->white_king, 6,
                   7, 56);
}

// Cost of castling rights given up without castling; kingside and queenside
// are the side's two right bits.
inline int LostCastling(int rights, int kingside, int queenside) {
  if (!(rights & (kingside | queenside))) return 35;
  if (!(rights & kingside)) return 25;
  if (!(rights & queenside)) return 20;
  return 0;
}

inline int Kings(const Position* p) {
  int k = 0;
  if (p->game_stage == ENDGAME || p->game_stage == LATE_ENDGAME)
    k = king_endgame_pst[p->white_king] - king_endgame_pst[p->black_king];
  if (!p->white_castled) k -= LostCastling(p->castling_rights, WHITE_KINGSIDE, WHITE_QUEENSIDE);
  if (!p->black_castled) k += LostCastling(p->castling_rights, BLACK_KINGSIDE, BLACK_QUEENSIDE);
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
  return p->player == WHITE ? s : -s;
}

int EvalMaterial(Position* position) {
  int m = position->white_material - position->black_material +
          PieceVal(PAWN) * (PopCnt(position->white_pawns) - PopCnt(position->black_pawns));
  return position->player == WHITE ? m : -m;
}
