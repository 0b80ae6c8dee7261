// The legal-move filter: checkers, pins and the king's safe squares found once a position; a trial make for en passant alone.
#include "legal.h"

#include "apply.h"
#include "attack.h"
#include "bitmaps.h"
#include "movegen.h"
#include "position.h"

int IsLegalMove(Position* pos, const Move* m) {
  ApplyMove(pos, m);
  int king = pos->player == WHITE ? pos->black_king : pos->white_king;
  int legal = !Attacked(pos, king, pos->player);
  UndoLastMove(pos);
  return legal;
}

namespace {

// Own men pinned against the king: for each enemy slider on a line of the
// king's, the men between them, when that is one own man alone. Rook lines
// are the even directions, bishop lines the odd ones.
uint64_t PinnedMen(const Position* pos, int king, uint64_t own, uint64_t straight, uint64_t diagonal) {
  uint64_t pinned = 0;
  uint64_t snipers = queen_lines[king] & (straight | diagonal);
  while (snipers) {
    const int sq = PopHighest(&snipers);
    const int dir = Direction(king, sq);
    if (!(bm_mask[sq] & ((dir & 1) ? diagonal : straight))) continue;
    const uint64_t between = (to_boundary[king][dir] & ~to_boundary[sq][dir] & pos->allpieces) ^ bm_mask[sq];
    if (between && !(between & (between - 1)) && (between & own)) pinned |= between;
  }
  return pinned;
}

}  // namespace

KingSafety FindKingSafety(const Position* pos) {
  KingSafety s;
  const bool white = pos->player == WHITE;
  s.king = white ? pos->white_king : pos->black_king;
  s.checked = Attacked(pos, s.king, white ? BLACK : WHITE);
  s.evasions = s.checked ? EvasionTargets(pos) : 0;
  const uint64_t queens = white ? pos->black_queens : pos->white_queens;
  s.pinned = PinnedMen(pos, s.king, white ? pos->white_pieces : pos->black_pieces,
                       (white ? pos->black_rooks : pos->white_rooks) | queens,
                       (white ? pos->black_bishops : pos->white_bishops) | queens);
  s.lifted = pos->allpieces ^ bm_mask[s.king];
  s.lifted90 = pos->allpieces90 ^ bm_mask[rotated90_map[s.king]];
  s.lifted45 = pos->allpieces45 ^ bm_mask[rotated45_map[s.king]];
  s.lifted315 = pos->allpieces315 ^ bm_mask[rotated315_map[s.king]];
  return s;
}

// The same tests as Attacked, with the sliders' lines read from the
// occupancy the king has left: a slider that checks along a line keeps
// attacking the square behind the king on it.
int KingStepIsSafe(const Position* pos, const KingSafety& s, int to) {
  const bool white = pos->player == WHITE;
  if (knight_map[to] & (white ? pos->black_knights : pos->white_knights)) return 0;
  if (king_map[to] & bm_mask[white ? pos->black_king : pos->white_king]) return 0;
  if (white ? pawn_attacks_w[to] & pos->black_pawns : pawn_attacks_b[to] & pos->white_pawns) return 0;
  const uint64_t queens = white ? pos->black_queens : pos->white_queens;
  const uint64_t diagonal = (white ? pos->black_bishops : pos->white_bishops) | queens;
  const uint64_t bishop_reach = diag_a1h8_attacks[to][(s.lifted45 >> diag_a1h8_shift[to]) & diag_a1h8_mask[to]] |
                                diag_h1a8_attacks[to][(s.lifted315 >> diag_h1a8_shift[to]) & diag_h1a8_mask[to]];
  if (bishop_reach & diagonal) return 0;
  const uint64_t straight = (white ? pos->black_rooks : pos->white_rooks) | queens;
  const uint64_t rook_reach = rank_attacks[to][(s.lifted >> (8 * Row(to))) & 255] |
                              file_attacks[to][(s.lifted90 >> (8 * (7 - File(to)))) & 255];
  return !(rook_reach & straight);
}

// The castling's king and rook change only squares of their rank that it
// needs empty or that they stand on: from the king's new square that rank
// is shut by their own men both before the move and after it, and its other
// lines do not change, so the square is attacked after the move just when it
// is now.
int CastlingLandsSafe(const Position* pos, int king_to) {
  return !Attacked(pos, king_to, pos->player == WHITE ? BLACK : WHITE);
}

Move* ExcludeIllegals(Position* pos, Move* first, Move* last) {
  const KingSafety safety = FindKingSafety(pos);
  // The men whose moves need a closer look: all of them in check, else the pinned.
  const uint64_t watched = safety.checked ? ~uint64_t{0} : safety.pinned;
  // A capture tried and taken back leaves the stage as GameStage gives it;
  // the filter leaves it the same way whether it tries a capture or not.
  int flags_seen = 0;
  while (first != last) {
    const int m = first->move;
    flags_seen |= m;
    bool legal = true;
    if (m & (EP_CAPTURE | CASTLE))  // rare; en passant takes a man off the king's lines
      legal = (m & CASTLE) ? CastlingLandsSafe(pos, MoveTo(m)) : IsLegalMove(pos, first);
    else if (MovePiece(m) == KING)
      legal = KingStepIsSafe(pos, safety, MoveTo(m));
    else if (watched & bm_mask[MoveFrom(m)])
      legal = ManMoveIsLegal(safety, MoveFrom(m), MoveTo(m));
    if (legal) {
      first++;
    } else {
      last--;
      first->move = last->move;  // the slot keeps the removed move's score
    }
  }
  if (flags_seen & CAPTURE) pos->game_stage = GameStage(pos);
  return last;
}

namespace {

// The destinations a man other than the king may move to: in check none for
// a pinned man and the evasion squares for any other; outside check the pin
// line for a pinned man and any square for any other.
inline uint64_t AllowedTargets(const KingSafety& s, int from) {
  if (!(s.pinned & bm_mask[from])) return s.checked ? s.evasions : ~uint64_t{0};
  return s.checked ? 0 : to_boundary[s.king][Direction(s.king, from)];
}

// The squares pawns of Side attack toward the a-file and toward the h-file.
template <int Side>
inline uint64_t PawnTakesTowardA(uint64_t pawns) {
  return Side == WHITE ? (pawns & ~file_map[0]) >> 9 : (pawns & ~file_map[0]) << 7;
}
template <int Side>
inline uint64_t PawnTakesTowardH(uint64_t pawns) {
  return Side == WHITE ? (pawns & ~file_map[7]) >> 7 : (pawns & ~file_map[7]) << 9;
}

// The moves GenPawns lists for pawns (some of the side's) whose
// destinations lie in allowed, en passant aside: a promotion counts four.
template <int Side>
int CountPawnMoves(const Position* pos, uint64_t pawns, uint64_t allowed) {
  constexpr int promotion_kinds = 4;
  const uint64_t last = rank_map[Side == WHITE ? 0 : 7];
  const uint64_t empty = ~pos->allpieces;
  const uint64_t enemies = Side == WHITE ? pos->black_pieces : pos->white_pieces;
  const uint64_t steps = (Side == WHITE ? pawns >> 8 : pawns << 8) & empty;
  // The single steps from the start rank, one step further.
  const uint64_t doubles = (Side == WHITE ? (steps & rank_map[5]) >> 8 : (steps & rank_map[2]) << 8) & empty & allowed;
  const uint64_t to_a = PawnTakesTowardA<Side>(pawns) & enemies & allowed;
  const uint64_t to_h = PawnTakesTowardH<Side>(pawns) & enemies & allowed;
  const uint64_t single = steps & allowed;
  return PopCnt(single & ~last) + PopCnt(doubles) + PopCnt(to_a & ~last) + PopCnt(to_h & ~last) +
         promotion_kinds * (PopCnt(single & last) + PopCnt(to_a & last) + PopCnt(to_h & last));
}

// The moves of the men of one kind, each reaching what reach gives, less
// the squares of its own side.
template <uint64_t (*Reach)(const Position*, int)>
int CountManMoves(const Position* pos, const KingSafety& s, uint64_t men, uint64_t open, uint64_t* reached) {
  int count = 0;
  while (men) {
    const int from = __builtin_ctzll(men);
    men &= men - 1;
    const uint64_t targets = Reach(pos, from) & open;
    *reached |= targets;
    count += PopCnt(targets & AllowedTargets(s, from));
  }
  return count;
}

inline uint64_t KnightReach(const Position*, int sq) { return knight_map[sq]; }

template <int Side>
int CountLegalMovesOf(Position* pos) {
  const KingSafety s = FindKingSafety(pos);
  const bool white = Side == WHITE;
  const uint64_t open = ~(white ? pos->white_pieces : pos->black_pieces);
  const uint64_t enemies = white ? pos->black_pieces : pos->white_pieces;
  uint64_t reached = 0;  // the squares the pseudo-legal moves go to, en passant aside
  int count = CountManMoves<KnightReach>(pos, s, white ? pos->white_knights : pos->black_knights, open, &reached);
  count += CountManMoves<GenBishopMap>(pos, s, white ? pos->white_bishops : pos->black_bishops, open, &reached);
  count += CountManMoves<GenRookMap>(pos, s, white ? pos->white_rooks : pos->black_rooks, open, &reached);
  count += CountManMoves<GenQueenMap>(pos, s, white ? pos->white_queens : pos->black_queens, open, &reached);

  uint64_t steps = king_map[s.king] & open;
  reached |= steps;
  while (steps) {
    count += KingStepIsSafe(pos, s, __builtin_ctzll(steps));
    steps &= steps - 1;
  }
  // Castling as GenKingMoves lists it.
  const int enemy = white ? BLACK : WHITE;
  for (bool kingside : {true, false}) {
    const Castling& c = CastlingOf(Side, kingside);
    if (!(pos->castling_rights & c.right) || (pos->allpieces & c.must_be_empty)) continue;
    if (Attacked(pos, c.must_be_safe[0], enemy) || Attacked(pos, c.must_be_safe[1], enemy)) continue;
    count += CastlingLandsSafe(pos, c.king_to);
  }

  const uint64_t pawns = white ? pos->white_pawns : pos->black_pawns;
  count += CountPawnMoves<Side>(pos, pawns & ~s.pinned, s.checked ? s.evasions : ~uint64_t{0});
  for (uint64_t pinned = pawns & s.pinned; pinned && !s.checked; pinned &= pinned - 1) {
    const int from = __builtin_ctzll(pinned);
    count += CountPawnMoves<Side>(pos, bm_mask[from], AllowedTargets(s, from));
  }
  reached |= PawnTakesTowardA<Side>(pawns) | PawnTakesTowardH<Side>(pawns);
  bool capture_seen = (reached & enemies) != 0;
  if (pos->ep_square != NO_SQUARE) {
    uint64_t takers = (white ? pawn_attacks_b[pos->ep_square] : pawn_attacks_w[pos->ep_square]) & pawns;
    capture_seen |= takers != 0;
    for (; takers; takers &= takers - 1) {
      const Move m = {MakeMove(__builtin_ctzll(takers), pos->ep_square, PAWN) | CAPTURE | EP_CAPTURE, 0};
      count += IsLegalMove(pos, &m);
    }
  }
  // As ExcludeIllegals leaves it.
  if (capture_seen) pos->game_stage = GameStage(pos);
  return count;
}

}  // namespace

int CountLegalMoves(Position* pos) {
  return pos->player == WHITE ? CountLegalMovesOf<WHITE>(pos) : CountLegalMovesOf<BLACK>(pos);
}

Move* GenLegalMoves(Move* list, Position* pos, int noncaptures, int captures) {
  Move* end = GenMoves(list, pos, noncaptures, captures);
  return ExcludeIllegals(pos, list, end);
}
