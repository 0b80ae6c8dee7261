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

// What decides the legality of every pseudo-legal move of one position, found
// once for its side to move.
struct KingSafety {
  int king;
  int checked;
  // Where a man other than the king ends the check: the checker and the
  // squares between; empty under a double check. Read only when checked.
  uint64_t evasions;
  // Own men that alone stand between the king and an enemy slider of the line's kind.
  uint64_t pinned;
  // The occupancy and its three rotated copies with the king lifted off its
  // square, against which a king step is judged.
  uint64_t lifted, lifted90, lifted45, lifted315;
};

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

// The safety record of pos's side to move. It, StepIsSafe and the counting
// helpers are inlined by force: perft counts at every node of its last ply,
// where the cost of a call shows.
[[gnu::always_inline]] inline KingSafety SafetyOf(const Position* pos) {
  KingSafety s;
  const bool white = pos->player == WHITE;
  s.king = white ? pos->white_king : pos->black_king;
  const uint64_t queens = white ? pos->black_queens : pos->white_queens;
  const uint64_t straight = (white ? pos->black_rooks : pos->white_rooks) | queens;
  const uint64_t diagonal = (white ? pos->black_bishops : pos->white_bishops) | queens;
  // The men that give check, as EvasionTargets finds them; the enemy king
  // counts for the check, as in Attacked, though it can never give one.
  const uint64_t checkers =
      (knight_map[s.king] & (white ? pos->black_knights : pos->white_knights)) |
      (white ? pawn_attacks_w[s.king] & pos->black_pawns : pawn_attacks_b[s.king] & pos->white_pawns) |
      (GenRookMap(pos, s.king) & straight) | (GenBishopMap(pos, s.king) & diagonal);
  s.checked = checkers || (king_map[s.king] & bm_mask[white ? pos->black_king : pos->white_king]);
  s.evasions = 0;
  if (checkers && !(checkers & (checkers - 1))) {
    const int checker = __builtin_ctzll(checkers);
    const int dir = Direction(s.king, checker);
    s.evasions = dir == NO_DIRECTION ? checkers : checkers | (to_boundary[s.king][dir] & ~to_boundary[checker][dir]);
  }
  s.pinned = PinnedMen(pos, s.king, white ? pos->white_pieces : pos->black_pieces, straight, diagonal);
  s.lifted = pos->allpieces ^ bm_mask[s.king];
  s.lifted90 = pos->allpieces90 ^ bm_mask[rotated90_map[s.king]];
  s.lifted45 = pos->allpieces45 ^ bm_mask[rotated45_map[s.king]];
  s.lifted315 = pos->allpieces315 ^ bm_mask[rotated315_map[s.king]];
  return s;
}

// 1 when no enemy man attacks to once the king has left its square: the
// same tests as Attacked, with the sliders' lines read from the occupancy
// the king has left, since a slider that checks along a line keeps attacking
// the square behind the king on it.
[[gnu::always_inline]] inline int StepIsSafe(const Position* pos, const KingSafety& s, int to) {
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

// The verdict on a move of a man other than the king that is not an
// en-passant capture, the same as a trial make and unmake gives: in check it
// must end the check, and a pinned man never can (it would leave its line);
// outside check a pinned man stays on the line from the king.
inline bool ManMoveIsLegal(const KingSafety& s, int from, int to) {
  const bool pinned = (s.pinned & bm_mask[from]) != 0;
  if (s.checked) return !pinned && (s.evasions & bm_mask[to]);
  return !pinned || (to_boundary[s.king][Direction(s.king, from)] & bm_mask[to]);
}

// 1 when the king's square after a castling that GenKingMoves lists is not
// attacked. The castling's king and rook change only squares of their rank that it
// needs empty or that they stand on: from the king's new square that rank
// is shut by their own men both before the move and after it, and its other
// lines do not change, so the square is attacked after the move just when it
// is now.
inline int CastlingLandsSafe(const Position* pos, int king_to) {
  return !Attacked(pos, king_to, pos->player == WHITE ? BLACK : WHITE);
}

}  // namespace

Move* ExcludeIllegals(Position* pos, Move* first, Move* last) {
  const KingSafety safety = SafetyOf(pos);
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
      legal = StepIsSafe(pos, safety, MoveTo(m));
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

// The moves of men of one kind whose destinations lie in allowed, each
// reaching what Reach gives less the squares of its own side (open); every
// destination also goes into reached.
template <uint64_t (*Reach)(const Position*, int)>
[[gnu::always_inline]] inline int CountManMoves(const Position* pos, uint64_t men, uint64_t open, uint64_t allowed,
                                                uint64_t* reached) {
  int count = 0;
  for (; men; men &= men - 1) {
    const uint64_t targets = Reach(pos, __builtin_ctzll(men)) & open;
    *reached |= targets;
    count += PopCnt(targets & allowed);
  }
  return count;
}

// The same for all the side's men of one kind: the free ones under one
// mask, free_allowed, the pinned ones each under its own.
template <uint64_t (*Reach)(const Position*, int)>
[[gnu::always_inline]] inline int CountKindMoves(const Position* pos, const KingSafety& s, uint64_t men, uint64_t open,
                                                 uint64_t free_allowed, uint64_t* reached) {
  int count = CountManMoves<Reach>(pos, men & ~s.pinned, open, free_allowed, reached);
  for (uint64_t pinned = men & s.pinned; pinned; pinned &= pinned - 1) {
    const int from = __builtin_ctzll(pinned);
    count += CountManMoves<Reach>(pos, bm_mask[from], open, AllowedTargets(s, from), reached);
  }
  return count;
}

inline uint64_t KnightReach(const Position*, int sq) { return knight_map[sq]; }

template <int Side>
int CountLegalMovesOf(Position* pos) {
  const KingSafety s = SafetyOf(pos);
  const bool white = Side == WHITE;
  const uint64_t open = ~(white ? pos->white_pieces : pos->black_pieces);
  const uint64_t enemies = white ? pos->black_pieces : pos->white_pieces;
  const uint64_t free_allowed = s.checked ? s.evasions : ~uint64_t{0};  // for the men not pinned
  uint64_t reached = 0;  // the squares the pseudo-legal moves go to, en passant aside
  int count = CountKindMoves<KnightReach>(pos, s, white ? pos->white_knights : pos->black_knights, open, free_allowed,
                                          &reached);
  count += CountKindMoves<GenBishopMap>(pos, s, white ? pos->white_bishops : pos->black_bishops, open, free_allowed,
                                        &reached);
  count +=
      CountKindMoves<GenRookMap>(pos, s, white ? pos->white_rooks : pos->black_rooks, open, free_allowed, &reached);
  count +=
      CountKindMoves<GenQueenMap>(pos, s, white ? pos->white_queens : pos->black_queens, open, free_allowed, &reached);

  uint64_t steps = king_map[s.king] & open;
  reached |= steps;
  while (steps) {
    count += StepIsSafe(pos, s, __builtin_ctzll(steps));
    steps &= steps - 1;
  }
  // Castling as GenKingMoves lists it.
  const int enemy = white ? BLACK : WHITE;
  for (bool kingside : {true, false}) {
    const Castling& c = CastlingOf(Side, kingside);
    if (!(pos->castling_rights & c.right) || (pos->allpieces & c.must_be_empty)) continue;
    if (c.must_be_safe[0] == s.king ? s.checked : Attacked(pos, c.must_be_safe[0], enemy)) continue;
    if (Attacked(pos, c.must_be_safe[1], enemy)) continue;
    count += CastlingLandsSafe(pos, c.king_to);
  }

  const uint64_t pawns = white ? pos->white_pawns : pos->black_pawns;
  count += CountPawnMoves<Side>(pos, pawns & ~s.pinned, free_allowed);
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
