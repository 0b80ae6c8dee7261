// The search thread: woken by a start signal, it searches a copy of the game position, plays its move and ponders.
#include "think.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include "apply.h"
#include "globals.h"
#include "iterate.h"
#include "next.h"
#include "output.h"
#include "time.h"

namespace {

constexpr int ICS_IDLE_MS = 600000;
constexpr int ICS_CHECK_MS = 600;

// The result line of a game-result code, with the side to move in gp the one mated.
const char* ResultText(int code) {
  switch (code) {
    case RESULT_CHECKMATE: return gp.player == WHITE ? "0-1 {checkmate}\n" : "1-0 {checkmate}\n";
    case RESULT_STALEMATE: return "1/2-1/2 {stalemate}\n";
    case RESULT_REPETITION: return "1/2-1/2 {draw by rep}\n";
    case RESULT_FIFTY_MOVES: return "1/2-1/2 {draw by fifty move rule}\n";
    case RESULT_MATERIAL: return "1/2-1/2 {draw by lack of mating material}\n";
    default: return nullptr;
  }
}

// Plays the search's move on gp and announces it and the result; returns the
// reply to ponder on, or 0. The caller holds parse_move_sem.
int PlayBestMove(int code) {
  SetFlag(predicted_move, 0);
  int ponder = 0;
  if (last_pv.length > 0 && last_pv.moves[0].move) {
    Move best = last_pv.moves[0];
    char text[16];
    BufferMoveText(text, best.move, &gp);
    ApplyMove(&gp, &best);
    if (code == RESULT_NONE && Relaxed(pondering_ok) && last_pv.length > 1 && GoodMove(&gp, &last_pv.moves[1]))
      ponder = last_pv.moves[1].move;
    SetFlag(predicted_move, ponder);
    PrintF(0, "move %s\n", text);
  } else {
    Print(1, "no move in pv...\n");
  }
  if (const char* result = ResultText(code)) {
    Print(0, result);
    SetFlag(game_over, 1);
  }
  return Relaxed(game_over) ? 0 : ponder;
}

}  // namespace

// The search's moves go to undo records of its own: the command thread goes
// on making moves on gp (the user's move, and the tries of reading one)
// while a ponder search runs, and those must not land on records the search
// reads. The game's records so far come along, since repetitions and
// recaptures look back into them. The caller holds both semaphores, so gp
// and its records hold still.
void CopyGameForSearch(Position* search) {
  *search = gp;
  search->undo_set = SEARCH_UNDO;
  std::copy(undo, undo + gp.move_index, undo_records[SEARCH_UNDO]);
}

void Think() {
  static Position search_position;
  for (;;) {
    start_search_sem.acquire();
    parse_cmd_sem.acquire();
    // A move the user sends meanwhile is made on gp under parse_move_sem alone.
    parse_move_sem.acquire();
    CopyGameForSearch(&search_position);
    parse_move_sem.release();
    SetFlag(abort_search, 0);
    SetSearchTimes();
    for (;;) {
      if (Relaxed(analysis_mode)) {
        char coord[8];
        BufferMoveCoord(coord, Relaxed(predicted_move));
        PrintF(0, "=== ANALYZING %s ===\n", coord);
      }
      int code = Iterate(&search_position, 1);
      // A ponder search that was not turned into the real one, or a game
      // that ended meanwhile: nothing is played.
      if (Relaxed(analysis_mode) || Relaxed(game_over)) {
        SetFlag(analysis_mode, 0);
        break;
      }
      parse_move_sem.acquire();
      int ponder = PlayBestMove(code);
      if (!ponder) {
        parse_move_sem.release();
        break;
      }
      CopyGameForSearch(&search_position);
      Move reply = {ponder, 0};
      ApplyMove(&search_position, &reply);
      SetFlag(abort_search, 0);
      SetFlag(analysis_mode, 1);
      parse_move_sem.release();
    }
    parse_cmd_sem.release();
  }
}

void ICSThread() {
  Print(1, "creating ICS thread...\n");
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ICS_CHECK_MS));
    if (ElapsedSince(Relaxed(last_input_time)) > ICS_IDLE_MS) Print(0, "tellics gameend\n");
  }
}
