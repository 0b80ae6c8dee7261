// Whole lines for the GUIs: the search's line played on a copy of the root and continued, read-only, from the tables.
#include "pv.h"

#include <algorithm>
#include <cstdlib>

#include "apply.h"
#include "attack.h"
#include "draw.h"
#include "hash.h"
#include "legal.h"

thread_local constinit Line shown_line{};

namespace {

inline bool IsMateScore(int score) { return score >= MATE_BOUND || score <= -MATE_BOUND; }

// move, when it is a legal move of pos; else 0.
int LegalWord(const Position* pos, int move) {
  if (!move) return 0;
  Position scratch = *pos;
  Move legal[LEGAL_LIST_SIZE];
  const Move* end = GenLegalMoves(legal, &scratch, 1, 1);
  for (const Move* m = legal; m < end; m++)
    if (m->move == move) return move;
  return 0;
}

// The move the tables hold for pos (an exact entry's before a bound's),
// legal there; 0 when they hold none.
int TablesMove(const Position* pos) {
  int bound_move = 0;
  for (int which : {1, 0}) {
    HashEntry e;
    if (!ProbeHash(pos->hash_key, which, &e) || !LegalWord(pos, e.move)) continue;
    if (e.type == EXACT_SCORE) return e.move;
    if (!bound_move) bound_move = e.move;
  }
  return bound_move;
}

// A legal move of pos that checkmates, the first the generator gives; 0 when none does.
int MatingMove(const Position* pos) {
  Position scratch = *pos;
  Move legal[LEGAL_LIST_SIZE], replies[LEGAL_LIST_SIZE];
  const Move* end = GenLegalMoves(legal, &scratch, 1, 1);
  for (const Move* m = legal; m < end; m++) {
    Position after = *pos;
    ApplyMove(&after, m);
    const int king = after.player == WHITE ? after.white_king : after.black_king;
    if (Attacked(&after, king, !after.player) && GenLegalMoves(replies, &after, 1, 1) == replies) return m->move;
  }
  return 0;
}

// Whether line's moves are the first of whole's.
bool StartsWith(const Line* whole, const Line* line) {
  if (whole->length < line->length) return false;
  for (int i = 0; i < line->length; i++)
    if (whole->moves[i].move != line->moves[i].move) return false;
  return true;
}

}  // namespace

Line WholeLine(const Position* pos, const Line* line, int depth, int score) {
  // A mate at ply p scores MATE - p for the side that mates.
  const bool mate = IsMateScore(score);
  const int plies = std::min(mate ? MATE - std::abs(score) : depth, MAX_LINE);
  Position at = *pos;
  Line whole;
  whole.length = 0;
  for (int i = 0; i < line->length; i++) {
    if (!LegalWord(&at, line->moves[i].move)) return whole;
    ApplyMove(&at, &line->moves[i]);
    whole.moves[whole.length++] = line->moves[i];
  }
  while (whole.length < plies && !IsDraw(&at)) {
    // The mating move is often found where the search stores nothing (a
    // quiescence node, or a node a shallower entry cut short).
    const bool mates_now = mate && whole.length == plies - 1;
    const Move next = {mates_now ? MatingMove(&at) : TablesMove(&at), 0};
    if (!next.move) break;
    ApplyMove(&at, &next);
    whole.moves[whole.length++] = next;
  }
  // The line carries this depth's score, whatever a line shown before it
  // had stored with its first move.
  if (whole.length) whole.moves[0].score = score;
  return whole;
}

void UpdateShownLine(const Position* pos, int depth, int score) {
  const Line whole = WholeLine(pos, pv_line, depth, score);
  shown_line = StartsWith(&shown_line, &whole) ? WholeLine(pos, &shown_line, depth, score) : whole;
}

Line GuiLine(const Position* pos, const Line* line, int depth, int score) {
  return WholeLine(pos, StartsWith(&shown_line, line) ? &shown_line : line, depth, score);
}

Line ShownLine(int kind, int depth, int score, const Position* pos) {
  if (kind != THINK_FAIL_HIGH && kind != THINK_FAIL_LOW) return GuiLine(pos, &last_pv, depth, score);
  Line line = last_pv;
  if (line.length > 1) line.length = 1;
  return line;
}
