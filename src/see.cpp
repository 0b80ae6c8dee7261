// Static exchange evaluation on two attacker sets; the board itself is never changed.
#include "see.h"

#include "bitmaps.h"
#include "position.h"

namespace {

constexpr int scan_step[8] = {-8, -9, -1, 7, 8, 9, 1, -7};  // by Direction: N NW W SW S SE E NE

// The first man of colour on the ray that reaches sq along dir. A king or pawn
// counts only next to sq, and never as an x-ray (it blocks what stands behind).
// The nearest man on the ray is its highest square on the rays that count
// down (N, NW, W, NE) and its lowest on the others.
uint64_t Scan(const Position* pos, int sq, int colour, int xray, int dir) {
  uint64_t men = to_boundary[sq][dir] & pos->allpieces;
  if (!men) return 0;
  const int step = scan_step[dir];
  const int s = step < 0 ? GetMSBFast(men) - 1 : __builtin_ctzll(men);
  const int piece = pos->board[s];
  const int sign = colour ? 1 : -1;
  if (s == sq + step) {
    // A white pawn attacks sq from the south, a black one from the north.
    const bool pawn_side = colour ? (dir == SE || dir == SW) : (dir == NE || dir == NW);
    if (piece == sign * KING || (pawn_side && piece == sign * PAWN)) return xray ? 0 : bm_mask[s];
  }
  const int slider = sign * ((dir & 1) ? BISHOP : ROOK);
  return piece == slider || piece == sign * QUEEN ? bm_mask[s] : 0;
}

// Direction(a, b) for every pair of squares, built at compile time: the
// exchange asks it at every capture, and computing it branches a lot.
struct DirectionTable {
  int8_t dir[64][64];
};
constexpr DirectionTable MakeDirectionTable() {
  DirectionTable t{};
  for (int a = 0; a < 64; a++)
    for (int b = 0; b < 64; b++) t.dir[a][b] = static_cast<int8_t>(Direction(a, b));
  return t;
}
constexpr DirectionTable directions = MakeDirectionTable();

inline int ColourOn(const Position* pos, int sq) { return pos->board[sq] > 0 ? 1 : 0; }

// GetPieceOnRay(pos, from, through, colour) of both colours (1 white, 0
// black) from one walk of the ray: the first man behind through counts for
// its own colour when it is a slider of the ray's kind or a queen (a king or
// pawn next to through is neither, so that it blocks).
inline void PiecesOnRay(const Position* pos, int from, int through, uint64_t found[2]) {
  found[0] = found[1] = 0;
  const int dir = directions.dir[from][through];
  if (dir == NO_DIRECTION) return;
  const uint64_t men = to_boundary[through][dir] & pos->allpieces;
  if (!men) return;
  const int s = scan_step[dir] < 0 ? GetMSBFast(men) - 1 : __builtin_ctzll(men);
  const int piece = pos->board[s];
  const int type = piece > 0 ? piece : -piece;
  if (type == QUEEN || type == ((dir & 1) ? BISHOP : ROOK)) found[piece > 0] = bm_mask[s];
}

// GetAttackers(pos, sq, colour, 0) of both sides (colour 1 white, 0 black),
// the two slider lookups shared.
inline void GetBothAttackers(const Position* pos, int sq, uint64_t attackers[2]) {
  const uint64_t rook_map = GenRookMap(pos, sq), bishop_map = GenBishopMap(pos, sq);
  attackers[1] = (rook_map & (pos->white_rooks | pos->white_queens)) |
                 (bishop_map & (pos->white_bishops | pos->white_queens)) | (king_map[sq] & bm_mask[pos->white_king]) |
                 (pawn_attacks_b[sq] & pos->white_pawns) | (knight_map[sq] & pos->white_knights);
  attackers[0] = (rook_map & (pos->black_rooks | pos->black_queens)) |
                 (bishop_map & (pos->black_bishops | pos->black_queens)) | (king_map[sq] & bm_mask[pos->black_king]) |
                 (pawn_attacks_w[sq] & pos->black_pawns) | (knight_map[sq] & pos->black_knights);
}

}  // namespace

uint64_t GetAttackersN(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, N); }
uint64_t GetAttackersS(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, S); }
uint64_t GetAttackersE(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, E); }
uint64_t GetAttackersW(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, W); }
uint64_t GetAttackersNE(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, NE); }
uint64_t GetAttackersNW(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, NW); }
uint64_t GetAttackersSE(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, SE); }
uint64_t GetAttackersSW(const Position* pos, int sq, int colour, int xray) { return Scan(pos, sq, colour, xray, SW); }

uint64_t GetAttackers(const Position* pos, int sq, int colour, int xray) {
  if (xray) {
    uint64_t set = 0;
    for (int dir = N; dir <= NE; dir++) set |= Scan(pos, sq, colour, 1, dir);
    return set | (knight_map[sq] & (colour ? pos->white_knights : pos->black_knights));
  }
  // The attack tables hold exactly the first man on each ray, which is what
  // the eight scans find: the union of them in a few lookups.
  const bool white = colour != 0;
  const uint64_t queens = white ? pos->white_queens : pos->black_queens;
  const uint64_t straight = (white ? pos->white_rooks : pos->black_rooks) | queens;
  const uint64_t diagonal = (white ? pos->white_bishops : pos->black_bishops) | queens;
  const int king = white ? pos->white_king : pos->black_king;
  return (GenRookMap(pos, sq) & straight) | (GenBishopMap(pos, sq) & diagonal) | (king_map[sq] & bm_mask[king]) |
         (white ? pawn_attacks_b[sq] & pos->white_pawns : pawn_attacks_w[sq] & pos->black_pawns) |
         (knight_map[sq] & (white ? pos->white_knights : pos->black_knights));
}

uint64_t GetPieceOnRay(const Position* pos, int from, int through, int colour) {
  int dir = directions.dir[from][through];
  if (dir == NO_DIRECTION) return 0;
  return Scan(pos, through, colour, 1, dir);
}

uint64_t UpdateAttackers(const Position* pos, uint64_t attackers, int sq, int to) {
  attackers &= ~bm_mask[sq];
  int type = pos->board[sq] < 0 ? -pos->board[sq] : pos->board[sq];
  // A knight or king leaves no line open behind it for its own side.
  if (type != KNIGHT && type != KING) attackers |= GetPieceOnRay(pos, to, sq, ColourOn(pos, sq));
  return attackers;
}

int LeastValuable(const Position* pos, uint64_t attackers, int colour) {
  const uint64_t kinds[5] = {colour ? pos->white_pawns : pos->black_pawns,
                             colour ? pos->white_knights : pos->black_knights,
                             colour ? pos->white_bishops : pos->black_bishops,
                             colour ? pos->white_rooks : pos->black_rooks,
                             colour ? pos->white_queens : pos->black_queens};
  for (uint64_t kind : kinds)
    if (attackers & kind) return GetMSBFast(attackers & kind) - 1;
  int king = colour ? pos->white_king : pos->black_king;
  return (attackers & bm_mask[king]) ? king : 0;
}

namespace {

// The men behind sq join the exchange: the other side's always, the
// mover's unless it was a knight or king (as UpdateAttackers).
inline void UncoverBehind(const Position* pos, int sq, int to, int k, uint64_t* own, uint64_t* other) {
  uint64_t behind[2];
  PiecesOnRay(pos, to, sq, behind);
  *other |= behind[!k];
  const int type = pos->board[sq] < 0 ? -pos->board[sq] : pos->board[sq];
  *own &= ~bm_mask[sq];
  if (type != KNIGHT && type != KING) *own |= behind[k];
}

}  // namespace

int SEE_r(const Position* pos, int sq, int to, int prev, uint64_t own, uint64_t other) {
  int v = PieceVal(pos->board[prev]);
  int k = ColourOn(pos, sq);
  UncoverBehind(pos, sq, to, k, &own, &other);
  if (!other) return v;
  int n = LeastValuable(pos, other, !k);
  int s = v - SEE_r(pos, n, to, sq, other, own);
  return s >= 0 ? s : 0;
}

int SEE(const Position* pos, int move) {
  int f = MoveFrom(move), t = MoveTo(move);
  int m = ColourOn(pos, f);
  int gain0 = PieceVal(pos->board[t]);
  uint64_t attackers[2];
  GetBothAttackers(pos, t, attackers);
  uint64_t own = attackers[m];
  uint64_t other = attackers[!m];
  UncoverBehind(pos, f, t, m, &own, &other);
  if (!other) return gain0;
  int c = LeastValuable(pos, other, !m);
  // The first capture is made whatever it costs; only the replies are optional.
  return gain0 - SEE_r(pos, c, t, f, other, own);
}
