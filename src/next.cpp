// The move pickers: stored moves first, then generated captures, killers and the quiet moves.
#include "next.h"

#include "attack.h"
#include "bitmaps.h"
#include "legal.h"
#include "movegen.h"
#include "see.h"

// Two killer slots for each ply, kept per thread, so threads neither share nor lock them. The
// score field counts hits here; UpdateKillers maintains it.
thread_local constinit Move killer1[KILLER_PLIES] = {};
thread_local constinit Move killer2[KILLER_PLIES] = {};

namespace {

// Score that puts captures and promotions ahead of everything else in the quiescence list.
constexpr int QUIESCENCE_FIRST = 99999;

// Erased entries stay in place (word 0) so that no list entry moves.
inline void Erase(Move* first, Move* end, int a, int b, int c, int d, int e) {
  // Whole move words are compared, flags included. A 0 argument, from an unused slot or an empty
  // stored move, matches just the entries already erased, so it changes nothing.
  for (Move* m = first; m < end; m++) {
    int w = m->move;
    if (w == a || w == b || w == c || w == d || w == e) m->move = 0;
  }
}

inline int HandOut(Move** out, MoveOrder* order, Move* end) { return HandOutBest(out, order, end); }

// The move of the previous principal variation at this ply, when it is playable here.
inline int TryPv(const Position* pos, Move** out, int ply, MoveOrder* o, int resume) {
  o->pv_move.move = pv_line->moves[ply].move;
  // The stage moves on before the test, so the next call resumes past the PV whether or not it was
  // playable. A PV move that fails stays in pv_move, and the same word met later as a hash move or
  // killer is skipped without a second test.
  o->stage = resume;
  if (!GoodMove(pos, &o->pv_move)) return 0;
  *out = &o->pv_move;
  return 1;
}

// The stored moves every interior picker tries first: PV, then the two hash moves.
// Returns 1 with *out set, or 0 when they are used up.
int TryStored(const Position* pos, Move** out, int ply, MoveOrder* o, int after) {
  switch (o->stage) {
    case TRY_PV:
      if (TryPv(pos, out, ply, o, TRY_HASH1)) return 1;
      [[fallthrough]];
    case TRY_HASH1: {
      int h1 = o->hash_move1.move;
      o->stage = TRY_HASH2;
      if (h1 && h1 != o->pv_move.move && GoodMove(pos, &o->hash_move1)) {
        *out = &o->hash_move1;
        return 1;
      }
    }
      [[fallthrough]];
    case TRY_HASH2: {
      int h2 = o->hash_move2.move;
      o->stage = after;
      if (h2 && h2 != o->pv_move.move && h2 != o->hash_move1.move && GoodMove(pos, &o->hash_move2)) {
        *out = &o->hash_move2;
        return 1;
      }
    }
      [[fallthrough]];
    default: return 0;
  }
}

inline int TryKiller(const Position* pos, Move** out, const MoveOrder* o, Move* killer, int other) {
  int k = killer->move;
  if (!k || k == o->pv_move.move || k == o->hash_move1.move || k == o->hash_move2.move || k == other) return 0;
  // The slot is indexed by ply, not by position, so its move must be checked against this board.
  // The pointer handed out leads into the killer table itself, not to a copy.
  if (!GoodMove(pos, killer)) return 0;
  *out = killer;
  return 1;
}

}  // namespace

int Next(Position* pos, Move** out, int ply, MoveOrder* o) {
  if (o->stage <= TRY_HASH2 && TryStored(pos, out, ply, o, GEN_CAPTURES)) return 1;
  switch (o->stage) {
    case GEN_CAPTURES:
      StartList(o, mptr[ply]);
      // mptr[ply + 1] is both the end of this list and the place where the next ply's list starts,
      // so it must be set before a move is handed out, or the child's moves would overwrite these.
      mptr[ply + 1] = GenMoves(mptr[ply], pos, 0, 1);
      Erase(mptr[ply], mptr[ply + 1], o->pv_move.move, o->hash_move1.move, o->hash_move2.move, 0, 0);
      o->stage = HAND_CAPTURES;
      [[fallthrough]];
    case HAND_CAPTURES:
      if (HandOut(out, o, mptr[ply + 1])) return 1;
      o->stage = TRY_KILLER1;
      [[fallthrough]];
    case TRY_KILLER1:
      o->stage = TRY_KILLER2;
      if (TryKiller(pos, out, o, &killer1[ply], 0)) return 1;
      [[fallthrough]];
    case TRY_KILLER2:
      o->stage = GEN_NONCAPTURES;
      if (TryKiller(pos, out, o, &killer2[ply], killer1[ply].move)) return 1;
      [[fallthrough]];
    case GEN_NONCAPTURES:
      // The quiet moves are written after the captures. StartList takes the old mptr[ply + 1], so
      // it has to run before the next line moves that pointer to the new end.
      StartList(o, mptr[ply + 1]);
      mptr[ply + 1] = GenMoves(o->next, pos, 1, 0);
      Erase(o->next, mptr[ply + 1], o->pv_move.move, o->hash_move1.move, o->hash_move2.move, killer1[ply].move,
            killer2[ply].move);
      o->stage = HAND_NONCAPTURES;
      [[fallthrough]];
    case HAND_NONCAPTURES: return HandOut(out, o, mptr[ply + 1]);
    default: return 0;
  }
}

// Evasions come as one legal list, captures and quiet moves together, with no killer stages. The
// stored moves tried before it pass GoodMove alone, which does not test whether the mover's king
// is left attacked.
int NextEvasion(Position* pos, Move** out, int ply, MoveOrder* o) {
  if (o->stage <= TRY_HASH2 && TryStored(pos, out, ply, o, GEN_ALL)) return 1;
  switch (o->stage) {
    case GEN_ALL:
      StartList(o, mptr[ply]);
      mptr[ply + 1] = GenLegalMoves(mptr[ply], pos, 1, 1);
      Erase(mptr[ply], mptr[ply + 1], o->pv_move.move, o->hash_move1.move, o->hash_move2.move, 0, 0);
      o->stage = HAND_LIST;
      [[fallthrough]];
    case HAND_LIST: return HandOut(out, o, mptr[ply + 1]);
    default: return 0;
  }
}

int NextQStart(Position* pos, Move** out, int ply, MoveOrder* o) {
  switch (o->stage) {
    case TRY_PV:
      if (TryPv(pos, out, ply, o, GEN_ALL)) return 1;
      [[fallthrough]];
    case GEN_ALL: {
      // in_check[ply] serves as the noncaptures flag, so quiet moves are listed just when it is
      // nonzero.
      Move* end = GenMoves(mptr[ply], pos, in_check[ply], 1);
      mptr[ply + 1] = end;
      int pv = o->pv_move.move;
      for (Move* m = mptr[ply]; m < end; m++) {
        int w = m->move;
        if (w == pv) {
          m->move = 0;  // keeps its generator score
          continue;
        }
        if (w & CAPTURE) {
          // A capture by a more valuable man is ordered by what the exchange wins.
          if (m->score < 0) m->score = SEE(pos, w);
          m->score += QUIESCENCE_FIRST;
        } else if (MovePromote(w)) {
          m->score += QUIESCENCE_FIRST;
        }
      }
      StartList(o, mptr[ply]);
      o->stage = HAND_LIST;
    }
      [[fallthrough]];
    case HAND_LIST: return HandOut(out, o, mptr[ply + 1]);
    default: return 0;
  }
}

void UpdateKillers(const Move* move, int ply) {
  Move* k1 = &killer1[ply];
  Move* k2 = &killer2[ply];
  int w = move->move;
  if (w == k1->move || w == k2->move) {
    if (w == k1->move)
      k1->score++;
    else
      k2->score++;
    if (k2->score > k1->score) {
      Move t = *k1;
      *k1 = *k2;
      *k2 = t;
    }
    return;
  }
  // A new move replaces the first slot when that one is tied or behind, otherwise the second. From
  // empty slots, A takes the first with 1, B the second with 1, and C then replaces A. With counts
  // of 3 and 3 a newcomer leaves 1 and 3, and the next hit on either swaps them.
  if (k2->score >= k1->score)
    *k1 = Move{w, 1};
  else
    *k2 = Move{w, 1};
}

namespace {

// Castling is good when the right is held, the path is empty and the king
// neither stands in, nor passes through, an attack; the destination is left
// to the search, which rejects the move after making it.
int GoodCastle(const Position* pos, int to, bool white) {
  int enemy = white ? BLACK : WHITE;
  if (white ? to == G1 : to == G8) {
    int right = white ? WHITE_KINGSIDE : BLACK_KINGSIDE;
    int f = white ? F1 : F8, g = white ? G1 : G8;
    return (pos->castling_rights & right) && !pos->board[f] && !pos->board[g] && !Attacked(pos, f, enemy);
  }
  if (white ? to == C1 : to == C8) {
    int right = white ? WHITE_QUEENSIDE : BLACK_QUEENSIDE;
    int d = white ? D1 : D8, c = white ? C1 : C8, b = white ? B1 : B8;
    // The b-file square must be empty for the rook to pass, but is not tested for attack, as the
    // king does not cross it.
    return (pos->castling_rights & right) && !pos->board[d] && !pos->board[c] && !pos->board[b] &&
           !Attacked(pos, d, enemy);
  }
  return 0;
}

int GoodPawnMove(const Position* pos, int w, int f, int t, bool white) {
  const int up = white ? -8 : 8;
  const int last_row = white ? 0 : 7;
  const int enemy_sign = white ? -1 : 1;
  const bool promotes = MovePromote(w) != 0;
  const bool diagonal = Row(t) == Row(f) + (white ? -1 : 1) && (File(t) - File(f) == 1 || File(f) - File(t) == 1);
  int result = 0;
  // Reaching the last row and carrying a promotion piece must go together; either without the
  // other is refused.
  if (t == f + up && !pos->board[t]) result = (Row(t) == last_row) == promotes;
  if (t == f + 2 * up && !pos->board[t] && !pos->board[t - up]) result = 1;
  if (t == pos->ep_square && (w & EP_CAPTURE)) {
    // The pawn taken en passant stands behind the target: for White taking on e6 (20), t - up is
    // 28, e5.
    if (pos->board[t - up] == enemy_sign * PAWN && diagonal) result = 1;
    return result;
  }
  if (diagonal && pos->board[t] * enemy_sign > 0 && (w & CAPTURE)) result = Row(t) != last_row || promotes;
  return result;
}

}  // namespace

int GoodMove(const Position* pos, const Move* move) {
  const int w = move->move;
  const int f = MoveFrom(w), t = MoveTo(w);
  const bool white = pos->player == WHITE;
  const int p = white ? MovePiece(w) : -MovePiece(w);
  // A word with no piece is refused first, as 0 would otherwise match an empty square.
  if (!p || pos->board[f] != p) return 0;
  const int type = MovePiece(w);
  // With the king attacked, a castling word falls through to the ordinary king test and fails
  // there, since king_map holds no two-square step.
  if ((w & CASTLE) && type == KING && f == (white ? E1 : E8) && !Attacked(pos, f, white ? BLACK : WHITE))
    return GoodCastle(pos, t, white);
  if (type == PAWN) return GoodPawnMove(pos, w, f, t, white);
  int target = pos->board[t];
  if (w & CAPTURE) {
    if (white ? target >= 0 : target <= 0) return 0;
  } else if (target) {
    return 0;
  }
  uint64_t reach;
  switch (type) {
    case KING: reach = king_map[f]; break;
    case KNIGHT: reach = knight_map[f]; break;
    case BISHOP: reach = GenBishopMap(pos, f); break;
    case ROOK: reach = GenRookMap(pos, f); break;
    default: reach = GenQueenMap(pos, f); break;
  }
  return (reach & bm_mask[t]) != 0;
}

// The killer tables are thread_local, so this clears just the calling thread's.
void ClearMoveOrdering() {
  for (int ply = 0; ply < KILLER_PLIES; ply++) killer1[ply] = killer2[ply] = Move{0, 0};
  for (auto& row : history)
    for (int32_t& h : row) h = 0;
}
