// Move text in and out: algebraic and coordinate moves read and written, lines of moves printed and replayed.
#include "notation.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "apply.h"
#include "attack.h"
#include "legal.h"
#include "movegen.h"
#include "output.h"

namespace {

// Writes two characters and no terminator, so the caller ends the text. Row 0 is rank 8: square 0
// gives a8, square 36 gives e4.
void SquareText(char* dst, int sq) {
  dst[0] = static_cast<char>('a' + File(sq));
  dst[1] = static_cast<char>('8' - Row(sq));
}

// Longest move text read; longer texts are no move.
constexpr int MOVE_TEXT_SIZE = 100;

// Takes either case. The 0 for other letters lets callers use the result as a test as well as a
// type.
int PromotionType(char c) {
  switch (c) {
    case 'B':
    case 'b': return BISHOP;
    case 'N':
    case 'n': return KNIGHT;
    case 'Q':
    case 'q': return QUEEN;
    case 'R':
    case 'r': return ROOK;
    default: return 0;
  }
}

// Upper case only, because a lower-case b at the front is a file: Bxc3 is a bishop's capture, bxc3
// a pawn's.
int PieceLetterType(char c) {
  switch (c) {
    case 'B': return BISHOP;
    case 'K': return KING;
    case 'N': return KNIGHT;
    case 'P': return PAWN;
    case 'Q': return QUEEN;
    case 'R': return ROOK;
    default: return 0;
  }
}

// What a move text asks for; -1 means "not given".
struct MoveQuery {
  // MatchLegal always compares promote, so its 0 means "no promotion": a promoting move fits only
  // when the text names the piece.
  int to = -1, type = 0, promote = 0, from_file = -1, from_row = -1;
};

// Only the moves that fit the text are tested for legality: the text is
// read often (a game import reads every move), the test is the costly part.
int MatchLegal(Position* pos, const MoveQuery& q) {
  Move moves[LEGAL_LIST_SIZE];
  Move* end = GenMovesOfType(moves, pos, q.type);
  int found = 0, count = 0;
  for (Move* m = moves; m < end; m++) {
    int w = m->move;
    if (q.from_row >= 0 && Row(MoveFrom(w)) != q.from_row) continue;
    if (q.from_file >= 0 && File(MoveFrom(w)) != q.from_file) continue;
    if (MoveTo(w) != q.to || MovePiece(w) != q.type || MovePromote(w) != q.promote) continue;
    if (!IsLegalMove(pos, m)) continue;
    found = w;
    count++;
  }
  // Two fitting moves count as none. With knights on b1 and f3 both able to reach d2, Nd2 gives 0,
  // while Nbd2 sets from_file to 1 and leaves one.
  return count == 1 ? found : 0;
}

// The range test comes before the board is read, as ParseMove steps one and two rows back from the
// destination and may leave the board.
bool OwnPawnOn(const Position* pos, int sq) {
  if (sq < 0 || sq > 63) return false;
  return pos->board[sq] == (pos->player == WHITE ? PAWN : -PAWN);
}

}  // namespace

// Peels the text from its end: check marks, promotion, destination, then what is left in front as
// piece, capture sign and origin. For exd8=Q+ that gives promote QUEEN, to 3 and from_file 4, and
// the type falls to PAWN.
int ParseMove(const char* text, Position* pos) {
  if (std::strlen(text) >= static_cast<size_t>(MOVE_TEXT_SIZE)) return 0;
  char buf[MOVE_TEXT_SIZE];
  std::strcpy(buf, text);
  if (char* c = std::strchr(buf, '#')) *c = '\0';
  if (char* c = std::strchr(buf, '+')) *c = '\0';
  MoveQuery q;
  bool white = pos->player == WHITE;
  static const char* const short_castles[] = {"o-o", "O-O", "0-0"};
  static const char* const long_castles[] = {"o-o-o", "O-O-O", "0-0-0"};
  // Compared after the check marks are cut, so O-O+ is read too. Castling is looked up as a king
  // move to its destination square.
  for (int i = 0; i < 3; i++) {
    if (!std::strcmp(buf, short_castles[i]) || !std::strcmp(buf, long_castles[i])) {
      bool is_short = !std::strcmp(buf, short_castles[i]);
      q.type = KING;
      q.to = CastlingOf(white ? WHITE : BLACK, is_short).king_to;
      return MatchLegal(pos, q);
    }
  }
  size_t len = std::strlen(buf);
  if (len && PromotionType(buf[len - 1])) {
    q.promote = PromotionType(buf[len - 1]);
    buf[--len] = '\0';
  }
  // The promotion letter is gone by now, so e8=Q stands as e8= here and becomes e8.
  if (char* c = std::strchr(buf, '=')) *c = '\0';
  len = std::strlen(buf);
  if (len < 2) return 0;
  char file = buf[len - 2], rank = buf[len - 1];
  if (file < 'a' || file > 'h' || rank < '1' || rank > '8') return 0;
  // Rank 8 is row 0: e4 gives 4 + 4 * 8 = 36.
  q.to = (file - 'a') + ('8' - rank) * 8;
  buf[len - 2] = '\0';
  len -= 2;
  if (len == 0) {
    int last_row = white ? 0 : 7;
    if (Row(q.to) == last_row && !q.promote) return 0;
    int back = white ? 8 : -8;
    // A cheap refusal before any move is generated: for White's e4 (36) a pawn must stand on 44
    // (e3) or 52 (e2). Passing proves nothing yet; MatchLegal decides.
    if (!OwnPawnOn(pos, q.to + back) && !OwnPawnOn(pos, q.to + 2 * back)) return 0;
    q.type = PAWN;
    return MatchLegal(pos, q);
  }
  char* c = buf;
  q.type = PieceLetterType(*c);
  if (q.type) c++;
  len = std::strlen(c);
  if (len && c[len - 1] == 'x') c[--len] = '\0';
  if (*c >= 'a' && *c <= 'h') q.from_file = *c++ - 'a';
  if (*c >= '1' && *c <= '8') q.from_row = '8' - *c++;
  // Whatever is still unread makes the text no move: e2-e4 stops here at its hyphen.
  if (*c) return 0;
  if (!q.type) {
    // A full origin, as in g1f3, names no piece, so the type comes from the board; abs is needed
    // because Black's men are stored as negative values. With less than a full origin, as in exd5,
    // it is a pawn.
    if (q.from_file >= 0 && q.from_row >= 0)
      q.type = std::abs(pos->board[q.from_row * 8 + q.from_file]);
    else
      q.type = PAWN;
  }
  return MatchLegal(pos, q);
}

// e2e4, e7e8q, e1g1: a move as GUIs without usermove send it.
bool IsCoordinateMove(const char* w) {
  auto file = [](char c) { return c >= 'a' && c <= 'h'; };
  auto rank = [](char c) { return c >= '1' && c <= '8'; };
  // The length is checked first, so the fixed indexes below stay inside the text. Only the form is
  // tested, not whether the move can be played.
  const size_t len = std::strlen(w);
  if (len != 4 && len != 5) return false;
  if (!file(w[0]) || !rank(w[1]) || !file(w[2]) || !rank(w[3])) return false;
  return len == 4 || PromotionType(w[4]);
}

// pos must be the position before the move. It is changed while the check mark is worked out and
// restored before the return.
void BufferMoveText(char* dst, int move, Position* pos) {
  // Indexed by piece type, so the order of the letters must follow the piece constants.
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
      // A side has one king, so a king move never needs its origin.
      if (type != KING) {
        // Only another man of the same kind reaching the same square can make
        // the move ambiguous: those alone are tested for legality.
        Move* end = GenMovesOfType(legal, pos, type);
        bool ambiguous = false;
        for (Move* m = legal; m < end && !ambiguous; m++)
          if (MoveTo(m->move) == to && MoveFrom(m->move) != from && IsLegalMove(pos, m)) ambiguous = true;
        // The whole origin square is written, not just a file or rank: Nb1d2. ParseMove reads that
        // form back.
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
  // The move is played to see its effect: pos->player is then the opponent, whose king is tested
  // for check. An empty list of legal replies makes it mate.
  ApplyMove(pos, &m);
  int king = pos->player == WHITE ? pos->white_king : pos->black_king;
  if (Attacked(pos, king, !pos->player)) {
    Move legal[LEGAL_LIST_SIZE];
    *d++ = GenLegalMoves(legal, pos, 1, 1) == legal ? '#' : '+';
  }
  // Must come after the mate test, which generates replies from the position with the move played.
  UndoLastMove(pos);
  *d = '\0';
}

void BufferLineText(char* dst, const Line* line, const Position* pos) {
  // Playing through the line happens on a copy, which leaves the caller's position as it was.
  Position copy = *pos;
  char* d = dst;
  *d++ = ' ';
  for (int i = 0; i < line->length; i++) {
    BufferMoveText(d, line->moves[i].move, &copy);
    d += std::strlen(d);
    *d++ = ' ';
    // BufferMoveText has taken its move back, so it is played again here to give the next move its
    // position.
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
  // The extra byte holds the blank put in front of BufferLineText's output.
  char moves[LINE_TEXT_SIZE + 1];
  BufferLineText(moves + 1, line, pos);
  moves[0] = ' ';  // the printed form starts with two spaces
  text += moves;
  Print(flag, text.c_str());
}

// Needs 5 bytes. A promotion piece is left out; BufferMoveUci adds it.
void BufferMoveCoord(char* dst, int move) {
  SquareText(dst, MoveFrom(move));
  SquareText(dst + 2, MoveTo(move));
  dst[4] = '\0';
}

void BufferMoveUci(char* dst, int move) {
  static const char letters[] = "-pbnrqk";
  if (!move) {
    std::strcpy(dst, "0000");
    return;
  }
  BufferMoveCoord(dst, move);
  if (MovePromote(move)) {
    // Overwrites the terminator BufferMoveCoord put at index 4, hence the new one after it.
    dst[4] = letters[MovePromote(move)];
    dst[5] = '\0';
  }
}

// Each move brings its own leading blank, so the result can follow a keyword directly; an empty
// line gives an empty string.
std::string UciLineText(const Line* line) {
  std::string text;
  char move[6];
  for (int i = 0; i < line->length; i++) {
    BufferMoveUci(move, line->moves[i].move);
    text += ' ';
    text += move;
  }
  return text;
}

void PrintMoveCoord(int flag, int move) {
  char text[5];
  BufferMoveCoord(text, move);
  Print(flag, text);
}

int VerifyLine(const Position* pos, Line* line) {
  Position s = *pos;
  Move legal[LEGAL_LIST_SIZE];
  for (int i = 0; i < line->length; i++) {
    // A move is legal when its man's generator makes it and it leaves no king in check.
    Move* end = GenMovesOfType(legal, &s, MovePiece(line->moves[i].move));
    bool found = false;
    // Whole move words are compared, so a stored move with the right squares but different flags
    // fails.
    for (Move* m = legal; m < end && !found; m++) found = m->move == line->moves[i].move && IsLegalMove(&s, m);
    if (!found) {
      // If the move at index 2 fails, the length becomes 2 and moves 0 and 1 remain.
      line->length = i;
      return 0;
    }
    ApplyMove(&s, &line->moves[i]);
  }
  return 1;
}
