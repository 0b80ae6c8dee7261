// Reading the games of a PGN file: the main line of each game played on gp from the initial position.
#include "pgn.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "apply.h"
#include "notation.h"
#include "output.h"
#include "position.h"

namespace {

constexpr int PGN_CHUNK = 1 << 16;
// ParseMove takes no text of this length or more; such tokens are no move.
constexpr int MOVE_TOKEN_LIMIT = 100;
constexpr int NO_BYTE = -1;

// Buffered reading of a PGN file, line by line or token by token, for lines of any length.
struct PgnReader {
  FILE* file;
  int next, end;
  int held;               // CRs read after end, kept back until the byte after them is known
  int64_t base;           // the file offset of buf[0]
  int error;              // errno of a failed read; reading stops there
  bool binary;            // a NUL byte was met: the file is no text, reading stops there
  int64_t stopped_at;     // the offset of the first byte not read after a NUL or a failed read
  int64_t line;           // the line being read, from 1
  int64_t unclosed_line;  // where a brace comment opened that the file never closes; 0 for none
  unsigned char buf[PGN_CHUNK];
};

// A run of CRs that leads up to a LF belongs to that line end (CRLF, and the
// CRCRLF of a file converted twice) and stays blanks; any other CR ends a
// line, as in files with CR-only line ends, and becomes a LF. A run at the
// end of the n bytes is decided by the byte after it: unless last (nothing
// follows), it is left as it is and its length returned, to be read again
// with the next bytes. A buffer of nothing but CRs is decided at once.
int MarkLineEnds(unsigned char* bytes, int n, bool last) {
  unsigned char* end = bytes + n;
  unsigned char* p = bytes;
  while ((p = static_cast<unsigned char*>(std::memchr(p, '\r', end - p)))) {
    unsigned char* run = p;
    while (p < end && *p == '\r') p++;
    if (p < end && *p == '\n') continue;
    if (p == end && !last && run > bytes) return static_cast<int>(end - run);
    std::memset(run, '\n', p - run);
  }
  return 0;
}

// Reads the next bytes of the file after the CRs held back. At a NUL byte or
// a failed read the bytes before it are kept, and reading stops there.
int Refill(PgnReader* r) {
  std::memmove(r->buf, r->buf + r->end, r->held);
  r->base += r->end;
  r->next = r->end = 0;
  if (r->error || r->binary) return 0;
  const int want = PGN_CHUNK - r->held;
  const int n = static_cast<int>(std::fread(r->buf + r->held, 1, want, r->file));
  bool last = n < want;
  if (last && std::ferror(r->file)) r->error = errno ? errno : EIO;
  int size = r->held + n;
  if (const void* nul = std::memchr(r->buf + r->held, '\0', n)) {
    size = static_cast<int>(static_cast<const unsigned char*>(nul) - r->buf);
    r->binary = true;
    r->error = 0;
    last = true;
  }
  if (r->error || r->binary) r->stopped_at = r->base + size;
  r->held = MarkLineEnds(r->buf, size, last);
  r->end = size - r->held;
  return r->end > 0;
}

inline int PeekByte(PgnReader* r) {
  if (r->next == r->end && !Refill(r)) return NO_BYTE;
  return r->buf[r->next];
}

// Passes over the line feed the reader stands on.
inline void PassLineEnd(PgnReader* r) {
  r->next++;
  r->line++;
}

// Passes over the rest of the line, its line feed included.
void SkipLine(PgnReader* r) {
  while (PeekByte(r) != NO_BYTE) {
    const void* lf = std::memchr(r->buf + r->next, '\n', r->end - r->next);
    if (lf) {
      r->next = static_cast<int>(static_cast<const unsigned char*>(lf) - r->buf);
      PassLineEnd(r);
      return;
    }
    r->next = r->end;
  }
}

inline bool IsLetter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\r'; }

// Passes over blanks (not the line feed); returns the byte after them.
int SkipBlanks(PgnReader* r) {
  int c;
  while ((c = PeekByte(r)) != NO_BYTE && IsBlank(c)) r->next++;
  return c;
}

// Passes over a tag line; *setup is set when it is a FEN tag, whose game does
// not start from the initial position.
void SkipTagLine(PgnReader* r, bool* setup) {
  static const char fen[] = "FEN";
  constexpr int fen_length = sizeof fen - 1;
  r->next++;
  SkipBlanks(r);
  int matched = 0;
  while (matched < fen_length && PeekByte(r) == fen[matched]) {
    r->next++;
    matched++;
  }
  int after = PeekByte(r);
  if (matched == fen_length && (IsBlank(after) || after == '"')) *setup = true;
  SkipLine(r);
}

// Reads the rest of the line into *line, without its line end and the blanks
// before it, and passes over its line feed.
void TakeLine(PgnReader* r, std::string* line) {
  while (PeekByte(r) != NO_BYTE) {
    const unsigned char* p = r->buf + r->next;
    const void* lf = std::memchr(p, '\n', r->end - r->next);
    const int n = lf ? static_cast<int>(static_cast<const unsigned char*>(lf) - p) : r->end - r->next;
    line->append(reinterpret_cast<const char*>(p), n);
    r->next += n;
    if (lf) {
      PassLineEnd(r);
      break;
    }
  }
  while (!line->empty() && IsBlank(line->back())) line->pop_back();
}

// A tag line handed to the reader's hook whole; a FEN tag sets *setup as
// SkipTagLine does.
void TakeTagLine(PgnReader* r, bool* setup, const PgnHooks& hooks) {
  std::string line;
  TakeLine(r, &line);
  size_t name = line.find_first_not_of(" \t", 1);
  if (name != std::string::npos && !line.compare(name, 3, "FEN")) {
    const char after = name + 3 < line.size() ? line[name + 3] : '\0';
    if (IsBlank(after) || after == '"') *setup = true;
  }
  hooks.on_tag(line.c_str(), static_cast<int>(line.size()));
}

// Skips tag lines and blank lines up to the first line of move text, which is
// left unread. Returns 0 there, 1 at the end of the file.
int ReadTags(PgnReader* r, bool* setup, const PgnHooks& hooks) {
  for (;;) {
    int c = SkipBlanks(r);
    if (c == NO_BYTE) return 1;
    if (c == '\n')
      PassLineEnd(r);
    else if (c == '[' && hooks.on_tag)
      TakeTagLine(r, setup, hooks);
    else if (c == '[')
      SkipTagLine(r, setup);
    else
      return 0;
  }
}

// Where the reader stands in the move text of one game.
struct GameText {
  int depth;             // variations open: their moves are not the game's
  bool comment;          // inside a brace comment
  int64_t comment_line;  // the line the brace comment opened on
  bool over;             // the result was read: what follows is not the game's
  bool setup;            // the game starts from a set-up position: none of its moves is played
  bool stuck;            // a token was no legal move and the hooks play no further
  int plies;
  const PgnHooks* hooks;
  // A token cut by a refill of the buffer, gathered here: its length, -1
  // when it is too long to be a move.
  int len;
  char token[MOVE_TOKEN_LIMIT + 1];
};

bool IsResult(const char* t) {
  switch (t[0]) {
    case '1': return !std::strcmp(t, "1-0") || !std::strcmp(t, "1/2-1/2");
    case '0': return !std::strcmp(t, "0-1");
    case '*': return !t[1];
    default: return false;
  }
}

// The move a token of len bytes stands for, as ParseMove takes it: without a
// move number ("12.", "12...", also glued to the move), leading non-letters
// (castling with zeros kept) and the suffixes ! and ?. nullptr for a result.
const char* MoveTextOf(char* t, int len) {
  char* end = t + len;
  if (!IsLetter(*t)) {
    char* p = t;
    while (IsDigit(*p)) p++;
    if (p > t && *p == '.') t = p;
    while (*t == '.') t++;
  }
  if (!IsLetter(*t)) {
    if (!*t) return t;
    if (IsResult(t)) return nullptr;
    bool zero_castling = t[0] == '0' && t[1] == '-' && t[2] == '0';
    while (!zero_castling && *t && !IsLetter(*t)) t++;
  }
  while (end > t && (end[-1] == '!' || end[-1] == '?')) *--end = '\0';
  return t;
}

// Plays a token of len bytes, terminated, on gp when it is a legal move of
// the game itself. The token may be changed.
void PlayToken(GameText* g, char* token, int len, int64_t* positions) {
  if (g->depth || g->over || g->setup) return;
  const char* text = MoveTextOf(token, len);
  if (!text) {
    g->over = true;
    if (g->hooks->on_result) g->hooks->on_result(token);
    return;
  }
  if (!*text || g->stuck) return;
  Move move = {ParseMove(text, &gp), 0};
  if (!move.move) {
    if (!g->hooks->on_unplayable) return;
    g->hooks->on_unplayable(text, g->plies + 1);
    g->stuck = true;
    return;
  }
  if (g->hooks->on_played) g->hooks->on_played(move.move);
  ApplyMove(&gp, &move);
  ++*positions;
  ++g->plies;
  if (g->hooks->on_move) g->hooks->on_move(&gp, g->plies);
}

// Plays the token gathered in g over a refill of the buffer, if there is one.
void EndToken(GameText* g, int64_t* positions) {
  int len = g->len;
  g->len = 0;
  if (len <= 0) return;
  g->token[len] = '\0';
  PlayToken(g, g->token, len, positions);
}

// Appends n bytes to the token gathered in g.
inline void AddToToken(GameText* g, const unsigned char* bytes, int n) {
  if (g->len < 0 || !n) return;
  if (g->len + n > MOVE_TOKEN_LIMIT) {
    g->len = -1;
    return;
  }
  std::memcpy(g->token + g->len, bytes, n);
  g->len += n;
}

// What a byte of move text is to the reader: part of a token, a blank, the
// line end, or a mark that ends the token and means something of its own.
enum ByteKind : unsigned char { TOKEN_BYTE, BLANK_BYTE, LINE_END_BYTE, MARK_BYTE };

constexpr std::array<unsigned char, 256> BYTE_KINDS = [] {
  std::array<unsigned char, 256> kinds{};
  for (unsigned char c : {' ', '\t', '\r'}) kinds[c] = BLANK_BYTE;
  kinds['\n'] = LINE_END_BYTE;
  for (unsigned char c : {'{', '}', '(', ')', ';', '$'}) kinds[c] = MARK_BYTE;
  return kinds;
}();

// Passes over a brace comment up to its closing brace or the end of the line.
void SkipComment(PgnReader* r, GameText* g) {
  while (PeekByte(r) != NO_BYTE) {
    const unsigned char* p = r->buf + r->next;
    const unsigned char* end = r->buf + r->end;
    while (p < end && *p != '}' && *p != '\n') p++;
    r->next = static_cast<int>(p - r->buf);
    if (p == end) continue;
    if (*p == '}') {
      r->next++;
      g->comment = false;
    }
    return;
  }
}

// Passes over the digits of an annotation glyph ($1).
void SkipDigits(PgnReader* r) {
  while (IsDigit(PeekByte(r))) r->next++;
}

// Passes over a rest-of-line comment, up to (not over) its line feed.
void SkipToLineEnd(PgnReader* r) {
  int c;
  while ((c = PeekByte(r)) != NO_BYTE && c != '\n') r->next++;
}

// A mark of move text: brackets open and close comments and variations.
void ReadMark(PgnReader* r, GameText* g, int c) {
  if (c == '{') {
    g->comment = true;
    g->comment_line = r->line;
  } else if (c == '(')
    g->depth++;
  else if (c == ')' && g->depth)
    g->depth--;
  else if (c == ';')
    SkipToLineEnd(r);
  else if (c == '$')
    SkipDigits(r);
}

// "12." or "12...": nothing to play, known without a closer look.
inline bool IsMoveNumber(const unsigned char* token, int len) { return IsDigit(token[0]) && token[len - 1] == '.'; }

// Reads the rest of a line of move text, its line feed included. Returns 1
// at the end of the file. A token that lies whole in the buffer is played
// where it lies, terminated in place of the byte that ends it; only one cut
// by a refill is gathered in g.
int ReadMoveLine(PgnReader* r, GameText* g, int64_t* positions) {
  for (;;) {
    if (g->comment) SkipComment(r, g);
    if (PeekByte(r) == NO_BYTE) {
      EndToken(g, positions);
      return 1;
    }
    unsigned char* p = r->buf + r->next;
    unsigned char* end = r->buf + r->end;
    if (!g->len)
      while (p < end && BYTE_KINDS[*p] == BLANK_BYTE) p++;
    unsigned char* start = p;
    while (p < end && BYTE_KINDS[*p] == TOKEN_BYTE) p++;
    int len = static_cast<int>(p - start);
    r->next = static_cast<int>(p - r->buf);
    if (p == end) {
      AddToToken(g, start, len);
      continue;
    }
    int c = *p;
    r->next++;
    if (g->len) {
      AddToToken(g, start, len);
      EndToken(g, positions);
    } else if (len && len <= MOVE_TOKEN_LIMIT && !IsMoveNumber(start, len)) {
      *p = '\0';
      PlayToken(g, reinterpret_cast<char*>(start), len, positions);
    }
    if (c == '\n') {
      r->line++;
      return 0;
    }
    if (BYTE_KINDS[c] == MARK_BYTE) ReadMark(r, g, c);
  }
}

// Reads the move text of one game from the current line on, playing the
// moves of its main line on gp. It ends at a blank line outside comments
// (passed over) or at a tag line, which is left for the next game. Returns 0
// there, 1 at the end of the file, where a comment still open took the rest
// of the file: its line is kept in r.
int ReadGameMoves(PgnReader* r, int64_t* positions, bool setup, const PgnHooks& hooks) {
  GameText g = {};
  g.setup = setup;
  g.hooks = &hooks;
  for (;;) {
    int c = SkipBlanks(r);
    if (c == NO_BYTE) break;
    if (!g.comment && c == '[') return 0;
    if (!g.comment && c == '\n') {
      PassLineEnd(r);
      return 0;
    }
    if (ReadMoveLine(r, &g, positions)) break;
  }
  if (g.comment) r->unclosed_line = g.comment_line;
  return 1;
}

// A UTF-8 byte-order mark at the start of a file is not part of the first line.
void SkipByteOrderMark(PgnReader* r) {
  static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
  if (PeekByte(r) != NO_BYTE && r->end >= 3 && !std::memcmp(r->buf, bom, 3)) r->next = 3;
}

}  // namespace

PgnRead ReadPgnGames(FILE* pgn, PgnMoveHook on_move) {
  PgnHooks hooks;
  hooks.on_move = on_move;
  hooks.dots = true;
  return ReadPgnGames(pgn, hooks);
}

PgnRead ReadPgnGames(FILE* pgn, const PgnHooks& hooks) {
  static PgnReader reader;
  reader.file = pgn;
  reader.next = reader.end = reader.held = reader.error = 0;
  reader.base = reader.stopped_at = 0;
  reader.binary = false;
  reader.line = 1;
  reader.unclosed_line = 0;
  SkipByteOrderMark(&reader);
  PgnRead read = {};
  Position start;
  SetPosition(&start, START_FEN);
  for (;;) {
    CopyPosition(&start, &gp);
    bool setup = false;
    if (ReadTags(&reader, &setup, hooks)) break;
    (setup ? read.skipped : read.games)++;
    if (hooks.on_game) hooks.on_game(setup);
    if (ReadGameMoves(&reader, &read.positions, setup, hooks)) break;
    if (hooks.dots && !setup && read.games % PROGRESS_GAMES == 0) Print(PRINT_NOT_TO_GUI, ".");
  }
  read.error = reader.error;
  read.binary = reader.binary;
  read.stopped_at = reader.error || reader.binary ? reader.stopped_at + 1 : 0;
  read.unclosed_line = reader.unclosed_line;
  return read;
}
