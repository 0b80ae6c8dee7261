// Pseudo-legal generators: pieces from the highest square down, slider rays read from the attack tables.
#include "movegen.h"

#include "attack.h"
#include "bitmaps.h"
#include "position.h"

namespace {

// Turns a position into lists of pseudo-legal moves, each with a score for move ordering. Every
// generator appends at the pointer it is given and returns the new end, so calls chain through one
// buffer, which the caller must make large enough. The noncaptures and captures switches choose
// the kinds of move; promotions, even without a capture, come with the captures, and castling
// comes with the quiet moves. Whether a move exposes its own king is left to the caller, apart
// from the squares tested for castling.
inline bool IsEnemy(int piece, int side) { return side == WHITE ? piece < 0 : piece > 0; }

inline Move* Add(Move* list, int move, int score) {
  list->move = move;
  list->score = score;
  return list + 1;
}

// Knights and the king step to fixed targets: empty gives a quiet move, an enemy a capture.
inline Move* GenSteps(Move* list, const Position* pos, int from, uint64_t targets, int type, int side, int noncaptures,
                      int captures) {
  int mover_value = type == KING ? 0 : PieceVal(type);
  // Only the squares a wanted kind of move can go to are visited, in the same order.
  const uint64_t enemies = side == WHITE ? pos->black_pieces : pos->white_pieces;
  targets &= (noncaptures ? ~pos->allpieces : 0) | (captures ? enemies : 0);
  while (targets) {
    int to = PopHighest(&targets);
    int victim = pos->board[to];
    if (!victim) {
      if (noncaptures) list = Add(list, MakeMove(from, to, type), history[from][to]);
    } else if (captures && IsEnemy(victim, side)) {
      list = Add(list, MakeMove(from, to, type) | CAPTURE, PieceVal(victim) - mover_value);
    }
  }
  return list;
}

// The directions each slider walks, in the order its moves are listed.
constexpr int bishop_dirs[4] = {NW, NE, SE, SW};
constexpr int rook_dirs[4] = {N, E, S, W};
constexpr int queen_dirs[8] = {NW, N, NE, E, SE, S, SW, W};

// The set must not be 0, because __builtin_ctzll is undefined there; the loop that calls this
// tests it first.
inline int PopLowest(uint64_t* set) {
  int sq = __builtin_ctzll(*set);
  *set &= *set - 1;
  return sq;
}

// Each ray is listed from the slider outward: its quiet squares, then the
// enemy man that ends it. Rays toward lower square numbers (N, NW, W, NE)
// are walked from their highest square down, the others upward.
Move* GenSliders(Move* list, const Position* pos, uint64_t pieces, int type, const int* dirs, int count, int side,
                 int noncaptures, int captures) {
  const int mover_value = PieceVal(type);
  const uint64_t enemies = side == WHITE ? pos->black_pieces : pos->white_pieces;
  while (pieces) {
    int from = PopHighest(&pieces);
    uint64_t reach = type == BISHOP ? GenBishopMap(pos, from)
                     : type == ROOK ? GenRookMap(pos, from)
                                    : GenQueenMap(pos, from);
    if (!noncaptures) {
      // Captures alone: one target needs no walk of the rays to be listed in order.
      const uint64_t targets = reach & enemies;
      if (!targets) continue;
      if (!(targets & (targets - 1))) {
        int to = __builtin_ctzll(targets);
        list = Add(list, MakeMove(from, to, type) | CAPTURE, PieceVal(pos->board[to]) - mover_value);
        continue;
      }
    }
    for (int i = 0; i < count; i++) {
      const int dir = dirs[i];
      uint64_t ray = reach & to_boundary[from][dir];
      if (noncaptures) {
        uint64_t quiet = ray & ~pos->allpieces;
        const bool down = dir == N || dir == NW || dir == W || dir == NE;
        while (quiet) {
          int to = down ? PopHighest(&quiet) : PopLowest(&quiet);
          list = Add(list, MakeMove(from, to, type), history[from][to]);
        }
      }
      uint64_t target = captures ? ray & enemies : 0;
      if (target) {
        int to = __builtin_ctzll(target);
        list = Add(list, MakeMove(from, to, type) | CAPTURE, PieceVal(pos->board[to]) - mover_value);
      }
    }
  }
  return list;
}

// The squares from which a pawn of Side attacks a man of targets. A white
// pawn takes toward a8 (nine squares lower, off the a-file) and toward h8
// (seven lower, off the h-file); a black one the other way.
template <int Side>
inline uint64_t PawnsAttacking(uint64_t targets) {
  const uint64_t not_a = ~file_map[0], not_h = ~file_map[7];
  if (Side == WHITE) return ((targets & not_h) << 9) | ((targets & not_a) << 7);
  return ((targets & not_h) >> 7) | ((targets & not_a) >> 9);
}

// Pawn generation for one colour: up is the push step (-8 white, +8 black).
template <int Side>
Move* GenPawns(Move* list, const Position* pos, int noncaptures, int captures) {
  constexpr int up = Side == WHITE ? -8 : 8;
  constexpr int start_row = Side == WHITE ? 6 : 1;
  constexpr int last_row = Side == WHITE ? 0 : 7;
  constexpr int before_last_row = Side == WHITE ? 1 : 6;
  const uint64_t pawns = Side == WHITE ? pos->white_pawns : pos->black_pawns;
  if (noncaptures) {
    // Steps onto the last rank are promotions, listed with the captures.
    const uint64_t empty = ~pos->allpieces;
    uint64_t targets = (Side == WHITE ? pawns >> 8 : pawns << 8) & empty & ~rank_map[last_row];
    // The single steps from the start rank that a double step follows.
    const uint64_t doubled = targets & rank_map[start_row + up / 8] & (Side == WHITE ? empty << 8 : empty >> 8);
    while (targets) {
      int to = PopHighest(&targets);
      int from = to - up;
      list = Add(list, MakeMove(from, to, PAWN), history[from][to]);
      if (doubled & bm_mask[to]) list = Add(list, MakeMove(from, to + up, PAWN), history[from][to]);
    }
  }
  if (!captures) return list;
  const uint64_t enemies = Side == WHITE ? pos->black_pieces : pos->white_pieces;
  // Only pawns that attack an enemy man or stand a step from promotion can
  // add a move here: the rest are skipped as a set, the same pawns in the
  // same order visited.
  uint64_t movers = pawns & (PawnsAttacking<Side>(enemies) | rank_map[before_last_row]);
  while (movers) {
    int from = PopHighest(&movers);
    uint64_t targets = (Side == WHITE ? pawn_attacks_w[from] : pawn_attacks_b[from]) & enemies;
    if (Row(from) == before_last_row && !pos->board[from + up]) targets |= bm_mask[from + up];
    while (targets) {
      int to = PopHighest(&targets);
      if (Row(to) == last_row)
        list = GenPromotions(pos, list, from, to, pos->board[to] != EMPTY);
      else
        list = Add(list, MakeMove(from, to, PAWN) | CAPTURE, PieceVal(pos->board[to]) - PieceVal(PAWN));
    }
  }
  if (pos->ep_square != NO_SQUARE) {
    uint64_t takers = (Side == WHITE ? pawn_attacks_b[pos->ep_square] : pawn_attacks_w[pos->ep_square]) & pawns;
    while (takers) {
      int from = PopHighest(&takers);
      list = Add(list, MakeMove(from, pos->ep_square, PAWN) | CAPTURE | EP_CAPTURE, 0);
    }
  }
  return list;
}

}  // namespace

// Writes four moves that differ in the promoted type, stored from bit 15 of the move word. The
// score adds that type's value to the value found for the target square, with nothing taken off
// for the pawn.
Move* GenPromotions(const Position* pos, Move* list, int from, int to, int capture) {
  static constexpr int order[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
  int v = PieceVal(pos->board[to]);
  int flags = capture ? CAPTURE : 0;
  for (int type : order) list = Add(list, MakeMove(from, to, PAWN) | (type << 15) | flags, v + PieceVal(type));
  return list;
}

Move* GenKnightMoves(Move* list, const Position* pos, int side, int noncaptures, int captures) {
  uint64_t knights = side == WHITE ? pos->white_knights : pos->black_knights;
  while (knights) {
    int from = PopHighest(&knights);
    list = GenSteps(list, pos, from, knight_map[from], KNIGHT, side, noncaptures, captures);
  }
  return list;
}

Move* GenBishopMoves(Move* list, const Position* pos, int side, int noncaptures, int captures) {
  uint64_t pieces = side == WHITE ? pos->white_bishops : pos->black_bishops;
  return GenSliders(list, pos, pieces, BISHOP, bishop_dirs, 4, side, noncaptures, captures);
}

Move* GenRookMoves(Move* list, const Position* pos, int side, int noncaptures, int captures) {
  uint64_t pieces = side == WHITE ? pos->white_rooks : pos->black_rooks;
  return GenSliders(list, pos, pieces, ROOK, rook_dirs, 4, side, noncaptures, captures);
}

Move* GenQueenMoves(Move* list, const Position* pos, int side, int noncaptures, int captures) {
  uint64_t pieces = side == WHITE ? pos->white_queens : pos->black_queens;
  return GenSliders(list, pos, pieces, QUEEN, queen_dirs, 8, side, noncaptures, captures);
}

Move* GenKingMoves(Move* list, const Position* pos, int side, int noncaptures, int captures) {
  int from = side == WHITE ? pos->white_king : pos->black_king;
  list = GenSteps(list, pos, from, king_map[from], KING, side, noncaptures, captures);
  if (!noncaptures) return list;
  int enemy = side == WHITE ? BLACK : WHITE;
  for (bool kingside : {true, false}) {
    const Castling& c = CastlingOf(side, kingside);
    if (!(pos->castling_rights & c.right) || (pos->allpieces & c.must_be_empty)) continue;
    if (Attacked(pos, c.must_be_safe[0], enemy) || Attacked(pos, c.must_be_safe[1], enemy)) continue;
    list = Add(list, MakeMove(c.king_from, c.king_to, KING) | CASTLE, history[c.king_from][c.king_to]);
  }
  return list;
}

Move* GenWhitePawnMoves(Move* list, const Position* pos, int noncaptures, int captures) {
  return GenPawns<WHITE>(list, pos, noncaptures, captures);
}

Move* GenBlackPawnMoves(Move* list, const Position* pos, int noncaptures, int captures) {
  return GenPawns<BLACK>(list, pos, noncaptures, captures);
}

Move* GenMovesOfType(Move* list, const Position* pos, int type) {
  int side = pos->player == WHITE ? WHITE : BLACK;
  switch (type) {
    case PAWN: return side == WHITE ? GenWhitePawnMoves(list, pos, 1, 1) : GenBlackPawnMoves(list, pos, 1, 1);
    case KNIGHT: return GenKnightMoves(list, pos, side, 1, 1);
    case BISHOP: return GenBishopMoves(list, pos, side, 1, 1);
    case ROOK: return GenRookMoves(list, pos, side, 1, 1);
    case QUEEN: return GenQueenMoves(list, pos, side, 1, 1);
    case KING: return GenKingMoves(list, pos, side, 1, 1);
    default: return list;
  }
}

// The order of these calls matters beyond layout: ScanForBest keeps the earlier of two equal
// scores, so another order could change which move is searched first.
Move* GenMoves(Move* list, const Position* pos, int noncaptures, int captures) {
  int side = pos->player == WHITE ? WHITE : BLACK;
  list = GenKnightMoves(list, pos, side, noncaptures, captures);
  list = GenBishopMoves(list, pos, side, noncaptures, captures);
  list = GenRookMoves(list, pos, side, noncaptures, captures);
  list = GenQueenMoves(list, pos, side, noncaptures, captures);
  list = GenKingMoves(list, pos, side, noncaptures, captures);
  return side == WHITE ? GenWhitePawnMoves(list, pos, noncaptures, captures)
                       : GenBlackPawnMoves(list, pos, noncaptures, captures);
}
