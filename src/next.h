// Staged move ordering: the pickers, the pseudo-legality test of stored moves, killers and history.
#pragma once

#include "globals.h"

// The picker state of one node.
struct MoveOrder {
  int32_t stage;
  Move* next;
  Move pv_move;
  Move hash_move1;
  Move hash_move2;
  // The entry the last hand-out took its move from and that move's score;
  // null while the list has had no hand-out.
  Move* tie;
  int32_t tie_score;
};

// Picker stages: the value kept after a move is handed out is where the next call resumes.
enum PickerStage : int {
  TRY_PV = 0,
  TRY_HASH1 = 1,
  TRY_HASH2 = 2,
  GEN_CAPTURES = 3,
  GEN_NONCAPTURES = 4,
  GEN_ALL = 5,
  HAND_CAPTURES = 6,
  HAND_NONCAPTURES = 7,
  HAND_LIST = 8,
  TRY_KILLER1 = 9,
  TRY_KILLER2 = 10,
};

constexpr int KILLER_PLIES = 100;
// The killer moves of each ply; the score field counts the killer's hits.
extern thread_local constinit Move killer1[KILLER_PLIES];
extern thread_local constinit Move killer2[KILLER_PLIES];

// Each picker sets *out to the next move and returns 1, or returns 0 when the
// node has no move left. A handed-out move with word 0 is an erased duplicate.
int Next(Position* pos, Move** out, int ply, MoveOrder* order);
int NextEvasion(Position* pos, Move** out, int ply, MoveOrder* order);
// The quiescence picker's first calls: the PV move, then the list made.
int NextQStart(Position* pos, Move** out, int ply, MoveOrder* order);
// 1 when the move word is a pseudo-legal move of the side to move.
int GoodMove(const Position* pos, const Move* move);
// The first entry of [first, end) with the highest score. The loop has no
// branch on the scores (conditional moves): which entry leads is as hard to
// foresee as the scores.
inline Move* FirstBest(Move* first, Move* end) {
  Move* best = first;
  int top = first->score;
  for (Move* m = first + 1; m < end; m++) {
    const bool higher = m->score > top;
    top = higher ? m->score : top;
    best = higher ? m : best;
  }
  return best;
}
// Exchanges the highest-scored entry of [first, end) with the first; ties go to the earliest.
inline void ScanForBest(Move* first, Move* end) {
  Move* best = FirstBest(first, end);
  Move t = *first;
  *first = *best;
  *best = t;
}
// Hands out the entry ScanForBest would bring to the front of [next, end)
// and moves past it; 0 when none is left. Once an entry of score s was taken
// from position j, no entry before j scores s, and so the next entry of
// score s, when there is one, is the first after j: the whole part left is
// scanned only when its best score falls.
inline int HandOutBest(Move** out, MoveOrder* order, Move* end) {
  Move* first = order->next;
  if (first >= end) return 0;
  Move* best = nullptr;
  if (order->tie) {
    for (Move* m = order->tie + 1; m < end; m++)
      if (m->score == order->tie_score) {
        best = m;
        break;
      }
  }
  if (!best) {
    best = FirstBest(first, end);
    order->tie_score = best->score;
  }
  order->tie = best;
  Move t = *first;
  *first = *best;
  *best = t;
  *out = order->next++;
  return 1;
}
// Sets the picker to hand out the list that starts at first.
inline void StartList(MoveOrder* order, Move* first) {
  order->next = first;
  order->tie = nullptr;
}
// The quiescence node hands out most of its moves from its list: that step
// is in line, the rest in NextQStart.
inline int NextQ(Position* pos, Move** out, int ply, MoveOrder* order) {
  if (order->stage != HAND_LIST) return NextQStart(pos, out, ply, order);
  return HandOutBest(out, order, mptr[ply + 1]);
}
void UpdateKillers(const Move* move, int ply);
// Empties this thread's killers and history scores, as a new search starts.
void ClearMoveOrdering();
