// The output routine shared by all threads, the program's exit and the writers of moves in algebraic and coordinate form.
#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "apply.h"
#include "attack.h"
#include "movegen.h"
#include "perft.h"

// The sanitizers' leak check runs from exit, which the program never calls
// (see FastExit): the builds that have it run it before the process ends.
// g++ marks AddressSanitizer builds only, clang++ LeakSanitizer ones too.
#if defined(__SANITIZE_ADDRESS__)
#define VANTREL_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define VANTREL_LEAK_CHECK 1
#endif
#endif
#ifdef VANTREL_LEAK_CHECK
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::mutex output_mutex;

void SquareText(char* dst, int sq) {
  dst[0] = static_cast<char>('a' + File(sq));
  dst[1] = static_cast<char>('8' - Row(sq));
}

// Writes text to standard output; false when the reader is gone for good.
// Only a closed or failed channel counts: a write that would block is retried
// by the caller's next line.
bool WriteStdout(const char* text) {
  if (std::fputs(text, stdout) != EOF && std::fflush(stdout) != EOF) return true;
  const int error = errno;
  std::clearerr(stdout);
  return error != EPIPE && error != EBADF && error != EIO;
}

#ifdef VANTREL_LEAK_CHECK
// LeakSanitizer's own status for a leak; AddressSanitizer's would be 1, the
// same as the engine's failures, which a test expecting one would not notice.
constexpr int LEAK_EXIT_STATUS = 23;
#endif

// The search thread is never joined; ending with _Exit skips the static
// destructors it might still be using. What that thread holds is on its
// stack or reachable from globals, which the leak check counts as in use.
[[noreturn]] void FastExit(int status) {
#ifdef VANTREL_LEAK_CHECK
  if (__lsan_do_recoverable_leak_check()) status = LEAK_EXIT_STATUS;
#endif
  std::_Exit(status);
}

// The GUI closed the engine's output: nobody can see a move, so the engine
// ends as on quit (the note stays in the log). Called under the output lock.
[[noreturn]] void EndForLostOutput() {
  if (log_file) {
    std::fputs("standard output is closed: ending\n", log_file);
    std::fclose(log_file);
  }
  FastExit(0);
}

}  // namespace

void Print(int flag, const char* text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  const bool to_stdout = !Relaxed(xboard) || !flag;
  if (log_file) {
    std::fputs(text, log_file);
    std::fflush(log_file);
  }
  if (to_stdout && !WriteStdout(text)) EndForLostOutput();
}

void PrintF(int flag, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Print(flag, text);
}

// Under the output lock: the ICS thread may be printing.
void CloseLogFile() {
  std::lock_guard<std::mutex> lock(output_mutex);
  if (log_file) {
    std::fclose(log_file);
    log_file = nullptr;
  }
}

void PrintStdout(const char* text) {
  std::lock_guard<std::mutex> lock(output_mutex);
  if (!WriteStdout(text)) EndForLostOutput();
}

void StdoutF(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  PrintStdout(text);
}

void ExitProgram(int status) {
  std::fflush(stdout);
  FastExit(status);
}

void BufferMoveText(char* dst, int move, Position* pos) {
  static const char letters[] = "-PBNRQK";
  int from = MoveFrom(move), to = MoveTo(move), type = MovePiece(move), promote = MovePromote(move);
  char* d = dst;
  if (move & CASTLE) {
    const Castling* castle = CastlingTo(to);
    std::strcpy(d, castle ? castle->text : "O-O-O");
    d += std::strlen(d);
  } else {
    Move legal[LEGAL_LIST_SIZE];
    if (type != PAWN) {
      *d++ = letters[type];
      if (type != KING) {
        // Only another man of the same kind reaching the same square can make
        // the move ambiguous: those alone are tested for legality.
        Move* end = GenMovesOfType(legal, pos, type);
        bool ambiguous = false;
        for (Move* m = legal; m < end && !ambiguous; m++)
          if (MoveTo(m->move) == to && MoveFrom(m->move) != from && IsLegalMove(pos, m)) ambiguous = true;
        if (ambiguous) {
          SquareText(d, from);
          d += 2;
        }
      }
    } else if (move & CAPTURE) {
      *d++ = static_cast<char>('a' + File(from));
    }
    if (move & CAPTURE) *d++ = 'x';
    SquareText(d, to);
    d += 2;
    if (promote) {
      *d++ = '=';
      *d++ = letters[promote];
    }
  }
  Move m = {move, 0};
  if (ApplyMove(pos, &m)) {
    int king = pos->player == WHITE ? pos->white_king : pos->black_king;
    if (Attacked(pos, king, !pos->player)) {
      Move legal[LEGAL_LIST_SIZE];
      *d++ = GenLegalMoves(legal, pos, 1, 1) == legal ? '#' : '+';
    }
    UndoLastMove(pos);
  }
  *d = '\0';
}

void BufferLineText(char* dst, const Line* line, const Position* pos) {
  Position copy = *pos;
  char* d = dst;
  *d++ = ' ';
  for (int i = 0; i < line->length; i++) {
    BufferMoveText(d, line->moves[i].move, &copy);
    d += std::strlen(d);
    *d++ = ' ';
    Move m = line->moves[i];
    ApplyMove(&copy, &m);
  }
  *d++ = '\n';
  *d = '\0';
}

void PrintMove(int flag, int move, Position* pos) {
  char text[16];
  BufferMoveText(text, move, pos);
  Print(flag, text);
}

void PrintLine(int flag, const Line* line, const Position* pos) { PrintLineAfter(flag, "", line, pos); }

void PrintLineAfter(int flag, const char* head, const Line* line, const Position* pos) {
  // One write for the whole line, so that no other thread's reply lands inside it.
  std::string text = head;
  char moves[LINE_TEXT_SIZE + 1];
  BufferLineText(moves + 1, line, pos);
  moves[0] = ' ';  // the printed form starts with two spaces
  text += moves;
  Print(flag, text.c_str());
}

void BufferMoveCoord(char* dst, int move) {
  SquareText(dst, MoveFrom(move));
  SquareText(dst + 2, MoveTo(move));
  dst[4] = '\0';
}

void PrintMoveCoord(int flag, int move) {
  char text[5];
  BufferMoveCoord(text, move);
  Print(flag, text);
}
