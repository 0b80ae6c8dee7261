// The opening book: reading and writing book.dat records, book move choice, and the PGN import.
#include "book.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "apply.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "position.h"

BookEntry* firstnbe = nullptr;
BookEntry* currentnbe = nullptr;
PgnTotals pgn_totals = {};

namespace {

void PutLittle(unsigned char* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; i++) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t GetLittle(const unsigned char* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; i--) value = (value << 8) | in[i];
  return value;
}

}  // namespace

void EncodeBookEntry(const BookEntry* entry, unsigned char out[BOOK_ENTRY_SIZE]) {
  PutLittle(out + 0, entry->key, 8);
  PutLittle(out + 8, static_cast<uint16_t>(entry->reserved8), 2);
  PutLittle(out + 10, static_cast<uint16_t>(entry->reserved10), 2);
  out[12] = entry->reserved12;
  out[13] = entry->reserved13;
  out[14] = entry->reserved14;
  out[15] = entry->reserved15;
  PutLittle(out + 16, static_cast<uint32_t>(entry->reserved16), 4);
  PutLittle(out + 20, static_cast<uint32_t>(entry->reserved20), 4);
  PutLittle(out + 24, static_cast<uint32_t>(entry->reserved24), 4);
  PutLittle(out + 28, entry->count, 4);
}

void DecodeBookEntry(const unsigned char in[BOOK_ENTRY_SIZE], BookEntry* entry) {
  entry->key = GetLittle(in + 0, 8);
  entry->reserved8 = static_cast<int16_t>(GetLittle(in + 8, 2));
  entry->reserved10 = static_cast<int16_t>(GetLittle(in + 10, 2));
  entry->reserved12 = in[12];
  entry->reserved13 = in[13];
  entry->reserved14 = in[14];
  entry->reserved15 = in[15];
  entry->reserved16 = static_cast<int32_t>(GetLittle(in + 16, 4));
  entry->reserved20 = static_cast<int32_t>(GetLittle(in + 20, 4));
  entry->reserved24 = static_cast<int32_t>(GetLittle(in + 24, 4));
  entry->count = static_cast<uint32_t>(GetLittle(in + 28, 4));
}

BookEntry NewBookEntry(uint64_t key) {
  BookEntry e{};
  e.key = key;
  e.reserved13 = 1;
  e.count = 1;
  return e;
}

void CopyBookEntry(const BookEntry* from, BookEntry* to) { *to = *from; }

// ---- Probing -------------------------------------------------------------

namespace {

std::mutex book_file_mutex;

// Records the open book file really holds, at most the count it claims.
int BookRecordCount() {
  unsigned char head[BOOK_HEADER_SIZE];
  if (std::fseek(book_file, 0, SEEK_SET) || std::fread(head, 1, sizeof head, book_file) != sizeof head) return 0;
  int32_t claimed = static_cast<int32_t>(GetLittle(head, BOOK_HEADER_SIZE));
  if (claimed <= 0 || std::fseek(book_file, 0, SEEK_END)) return 0;
  long size = std::ftell(book_file);
  long present = size < BOOK_HEADER_SIZE ? 0 : (size - BOOK_HEADER_SIZE) / BOOK_ENTRY_SIZE;
  return static_cast<int>(std::min<long>(claimed, present));
}

// Record index of the file; 0 on a failed read.
int ReadBookRecord(int index, BookEntry* entry) {
  unsigned char raw[BOOK_ENTRY_SIZE];
  long offset = BOOK_HEADER_SIZE + static_cast<long>(BOOK_ENTRY_SIZE) * index;
  if (std::fseek(book_file, offset, SEEK_SET) || std::fread(raw, 1, sizeof raw, book_file) != sizeof raw) return 0;
  DecodeBookEntry(raw, entry);
  return 1;
}

}  // namespace

BookEntry FindPositionInBook_helper(Position* position, int low, int high) {
  BookEntry none{};
  if (low > high) return none;
  int mid = low + (high - low) / 2;
  BookEntry entry;
  if (!ReadBookRecord(mid, &entry)) return none;
  if (entry.key == position->hash_key) return entry;
  if (low == high) return none;
  if (entry.key > position->hash_key) return FindPositionInBook_helper(position, low, mid - 1);
  return FindPositionInBook_helper(position, mid + 1, high);
}

BookEntry FindPositionInBook(Position* position) {
  // The GUI's book requests read the file while a search may probe it.
  std::lock_guard<std::mutex> lock(book_file_mutex);
  int n = BookRecordCount();
  if (n <= 0) return BookEntry{};
  return FindPositionInBook_helper(position, 0, n - 1);
}

int ChooseByCount(const uint32_t* counts, int n, uint64_t r) {
  for (int i = 0; i < n; i++) {
    if (!counts[i]) continue;
    if (counts[i] > r) return i;
    r -= counts[i];
  }
  return -1;
}

uint64_t BookMoveCounts(Position* position, const Move* moves, int n, uint32_t* counts) {
  uint64_t total = 0;
  for (int i = 0; i < n; i++) {
    counts[i] = 0;
    Move m = moves[i];
    if (!ApplyMove(position, &m)) continue;
    BookEntry entry = FindPositionInBook(position);
    UndoLastMove(position);
    if (entry.key && entry.count >= MIN_BOOK_COUNT) {
      counts[i] = entry.count;
      total += entry.count;
    }
  }
  return total;
}

namespace {

// The legal moves of a copy of position and their book counts; returns their number.
int CountBookMoves(const Position* position, Position* copy, Move* moves, uint32_t* counts, uint64_t* total) {
  *copy = *position;
  *total = 0;
  if (!book_file) return 0;
  int n = static_cast<int>(GenLegalMoves(moves, copy, 1, 1) - moves);
  *total = BookMoveCounts(copy, moves, n, counts);
  return n;
}

}  // namespace

std::string BookMovesText(const Position* position) {
  Position copy;
  Move moves[LEGAL_LIST_SIZE];
  uint32_t counts[LEGAL_LIST_SIZE];
  uint64_t total = 0;
  const int n = CountBookMoves(position, &copy, moves, counts, &total);
  if (!total) return " no book moves\n\n";
  int order[LEGAL_LIST_SIZE];
  for (int i = 0; i < n; i++) order[i] = i;
  std::stable_sort(order, order + n, [&](int a, int b) { return counts[a] > counts[b]; });
  std::string text;
  for (int k = 0; k < n && counts[order[k]]; k++) {
    char move[16], line[64];
    BufferMoveText(move, moves[order[k]].move, &copy);
    std::snprintf(line, sizeof line, " %s %llu%%\n", move,
                  static_cast<unsigned long long>(counts[order[k]] * 100ULL / total));
    text += line;
  }
  return text + "\n";
}

int MostPlayedBookMove(const Position* position) {
  Position copy;
  Move moves[LEGAL_LIST_SIZE];
  uint32_t counts[LEGAL_LIST_SIZE];
  uint64_t total = 0;
  const int n = CountBookMoves(position, &copy, moves, counts, &total);
  int best = -1;
  for (int i = 0; i < n; i++)
    if (counts[i] && (best < 0 || counts[i] > counts[best])) best = i;
  return best < 0 ? 0 : moves[best].move;
}

Move* BookMove(Position* position) {
  if (!book_file) return nullptr;
  Move* first = mptr[0];
  int n = static_cast<int>(std::min<ptrdiff_t>(mptr[1] - first, LEGAL_LIST_SIZE));
  uint32_t counts[LEGAL_LIST_SIZE] = {};
  uint64_t total = BookMoveCounts(position, first, n, counts);
  if (!total) return nullptr;
  int chosen = ChooseByCount(counts, n, Random32() % total);
  if (Relaxed(ics)) {
    char text[16];
    BufferMoveText(text, first[chosen].move, position);
    PrintF(PRINT_ALL, "tellics %s book move: %s, freq=%u (%llu%%)\n", Relaxed(opponent_is_computer) ? "kibitz" : "whisper",
           text, counts[chosen], static_cast<unsigned long long>(counts[chosen] * 100ULL / total));
  }
  return &first[chosen];
}

// ---- Building ------------------------------------------------------------

void SortBookEntries(BookEntry* entries, int n) {
  std::sort(entries, entries + n, [](const BookEntry& a, const BookEntry& b) { return a.key < b.key; });
}

int TagDuplicateBookEntries() {
  int merged = 0;
  for (BookEntry* p = firstnbe; p < currentnbe; p++) {
    if (!p->key) continue;
    for (BookEntry* q = p + 1; q < currentnbe && q->key == p->key; q++) {
      q->key = 0;
      p->count++;
      merged++;
    }
  }
  return merged;
}

FILE* OpenBookFile() {
  FILE* file = std::fopen(BOOK_NAME, "r+b");
  return file ? file : std::fopen(BOOK_NAME, "rb");
}

namespace {

// Records encoded into one buffer per write call.
constexpr int WRITE_BATCH = 1024;
// Links followed from book.dat to the file it stands for.
constexpr int MAX_LINK_DEPTH = 40;
constexpr mode_t NEW_FILE_MODE = 0666;
// Permission bits of a mode (with set-id and sticky bits), kept when a book is replaced.
constexpr mode_t PERMISSION_BITS = 07777;
// A temporary book is named BOOK.new-PID-XXXXXX: the builder's process id,
// then the six letters or digits mkstemp puts in place of the Xs.
constexpr const char* TEMP_INFIX = ".new-";
constexpr int TEMP_SUFFIX_LENGTH = 6;
// More digits than any process id has.
constexpr int MAX_PID_DIGITS = 10;

void ReportWriteFailure(const char* what, int error) {
  PrintF(PRINT_NOT_TO_GUI, "\ncouldn't %s %s: %s\n", what, BOOK_NAME, std::strerror(error));
}

// The directory part of path, "." when it has none.
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The file whose bytes are replaced: book.dat, or the end of its chain of
// links. *mode receives its permissions (those a new file gets when it does
// not exist yet). Returns 0, or the error that forbids the write.
int BookTarget(std::string* target, mode_t* mode) {
  std::string path = BOOK_NAME;
  for (int depth = 0; depth < MAX_LINK_DEPTH; depth++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      mode_t mask = umask(0);
      umask(mask);
      *target = path;
      *mode = NEW_FILE_MODE & ~mask;
      return 0;
    }
    if (!S_ISLNK(st.st_mode)) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (!S_ISREG(st.st_mode)) return EINVAL;
      *target = path;
      *mode = st.st_mode & PERMISSION_BITS;
      return 0;
    }
    std::string link(PATH_MAX, '\0');
    ssize_t n = readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(n);
    path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
  }
  return ELOOP;
}

// The file name part of path.
std::string BaseNameOf(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

inline bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsAsciiAlnum(char c) { return IsAsciiDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The process id in name when it is exactly a temporary file of the book
// named base (base.new-PID-XXXXXX, the id without leading zeros), else 0.
pid_t TempFileOwner(const char* name, const std::string& base) {
  const size_t infix_length = std::strlen(TEMP_INFIX);
  if (std::strncmp(name, base.c_str(), base.size()) != 0 ||
      std::strncmp(name + base.size(), TEMP_INFIX, infix_length) != 0)
    return 0;
  const char* p = name + base.size() + infix_length;
  if (*p == '0') return 0;
  long long pid = 0;
  int digits = 0;
  for (; IsAsciiDigit(*p); p++) {
    if (++digits > MAX_PID_DIGITS) return 0;
    pid = pid * 10 + (*p - '0');
  }
  if (!digits || *p++ != '-' || pid > INT_MAX) return 0;
  for (int i = 0; i < TEMP_SUFFIX_LENGTH; i++)
    if (!IsAsciiAlnum(p[i])) return 0;
  return p[TEMP_SUFFIX_LENGTH] ? 0 : static_cast<pid_t>(pid);
}

// A build killed outright leaves its temporary file behind. Its name holds
// the id of the process that made it, which exists from before the file is
// made until after it is renamed: a file whose process is gone (ESRCH) is a
// leftover, and no running build's file is ever taken for one. A lock on the
// file would leave a moment between mkstemp and taking the lock in which a
// fresh file looks abandoned. A reused id only keeps a leftover longer.
// Files without an id, made by earlier versions, stay: nothing tells whether
// a build of such a version still writes one. Only regular files are
// removed; a link of that name is not followed.
void RemoveLeftovers(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const pid_t self = getpid();
  while (const dirent* e = readdir(d)) {
    pid_t owner = TempFileOwner(e->d_name, base);
    if (!owner || owner == self || kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat st;
    if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      unlinkat(dirfd(d), e->d_name, 0);
  }
  closedir(d);
}

// Creates the temporary file for a new target beside it, once the leftovers
// of killed builds are gone (they may be what fills the disk). Returns its
// descriptor, with its name in *temp, or -1.
int MakeTempFile(const std::string& target, std::string* temp) {
  RemoveLeftovers(DirectoryOf(target), BaseNameOf(target));
  *temp = target + TEMP_INFIX + std::to_string(getpid()) + "-" + std::string(TEMP_SUFFIX_LENGTH, 'X');
  return mkstemp(temp->data());
}

// Header and records; 0 when a write fails.
int WriteRecords(FILE* file) {
  unsigned char batch[WRITE_BATCH * BOOK_ENTRY_SIZE];
  int32_t n = 0;
  for (BookEntry* p = firstnbe; p < currentnbe; p++) n += p->key != 0;
  PutLittle(batch, static_cast<uint32_t>(n), BOOK_HEADER_SIZE);
  if (std::fwrite(batch, 1, BOOK_HEADER_SIZE, file) != BOOK_HEADER_SIZE) return 0;
  int used = 0;
  for (BookEntry* p = firstnbe; p < currentnbe; p++) {
    if (!p->key) continue;
    EncodeBookEntry(p, batch + used * BOOK_ENTRY_SIZE);
    if (++used < WRITE_BATCH) continue;
    if (std::fwrite(batch, BOOK_ENTRY_SIZE, used, file) != static_cast<size_t>(used)) return 0;
    used = 0;
  }
  if (used && std::fwrite(batch, BOOK_ENTRY_SIZE, used, file) != static_cast<size_t>(used)) return 0;
  return std::fflush(file) == 0;
}

// Writes the records into the open temporary file fd and closes it: the
// bytes are on the disk when it returns 0, else the error.
int WriteAndSync(int fd, mode_t mode) {
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    return error;
  }
  errno = 0;
  int ok = fchmod(fd, mode) == 0 && WriteRecords(file) && fsync(fd) == 0;
  int error = ok ? 0 : errno ? errno : EIO;
  if (std::fclose(file) != 0 && ok) error = errno ? errno : EIO;
  return error;
}

// Makes the rename itself last: the directory entry is flushed too.
void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// The new book goes to a temporary file beside the one it replaces and is
// renamed over it only once complete and on the disk, so a failed or killed
// build leaves the previous book as it was. A file-size limit makes the write
// fail rather than end the program, so the temporary file is removed.
int ReplaceBookFile() {
  std::string target;
  mode_t mode = NEW_FILE_MODE;
  if (int error = BookTarget(&target, &mode)) {
    if (error == EINVAL)
      PrintF(PRINT_NOT_TO_GUI, "\ncouldn't create %s: not a regular file\n", BOOK_NAME);
    else
      ReportWriteFailure("create", error);
    return 0;
  }
  std::string temp;
  int fd = MakeTempFile(target, &temp);
  if (fd < 0) {
    ReportWriteFailure("create", errno);
    return 0;
  }
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  int error = WriteAndSync(fd, mode);
  std::signal(SIGXFSZ, old_handler);
  if (!error && std::rename(temp.c_str(), target.c_str()) != 0) error = errno;
  if (error) {
    unlink(temp.c_str());
    ReportWriteFailure("write", error);
    return 0;
  }
  SyncDirectory(DirectoryOf(target));
  return 1;
}

}  // namespace

int WriteBookEntriesToFile() {
  if (!ReplaceBookFile()) return 0;
  if (book_file) std::fclose(book_file);
  book_file = OpenBookFile();
  if (!book_file) {
    ReportWriteFailure("reopen", errno);
    return 0;
  }
  return 1;
}

// ---- PGN import ----------------------------------------------------------

namespace {

constexpr int PGN_CHUNK = 1 << 16;
// ParseMove takes no text of this length or more; such tokens are no move.
constexpr int MOVE_TOKEN_LIMIT = 100;
constexpr int NO_BYTE = -1;

// Buffered reading of a PGN file, line by line or token by token, for lines of any length.
struct PgnReader {
  FILE* file;
  int next, end;
  int error;              // errno of a failed read; reading stops there
  bool binary;            // a NUL byte was met: the file is no text, reading stops there
  int64_t line;           // the line being read, from 1
  int64_t unclosed_line;  // where a brace comment opened that the file never closes; 0 for none
  unsigned char buf[PGN_CHUNK];
};

int Refill(PgnReader* r) {
  r->next = r->end = 0;
  if (r->error || r->binary) return 0;
  int n = static_cast<int>(std::fread(r->buf, 1, PGN_CHUNK, r->file));
  if (n < PGN_CHUNK && std::ferror(r->file)) r->error = errno ? errno : EIO;
  r->binary = std::memchr(r->buf, '\0', n) != nullptr;
  if (r->error || r->binary) return 0;
  r->end = n;
  return n > 0;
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

// Skips tag lines and blank lines up to the first line of move text, which is
// left unread. Returns 0 there, 1 at the end of the file.
int ReadTags(PgnReader* r, bool* setup) {
  for (;;) {
    int c = SkipBlanks(r);
    if (c == NO_BYTE) return 1;
    if (c == '\n')
      PassLineEnd(r);
    else if (c == '[')
      SkipTagLine(r, setup);
    else
      return 0;
  }
}

void AddBookEntry(uint64_t key) {
  if (currentnbe < firstnbe + MAX_BOOK_ENTRIES)
    *currentnbe++ = NewBookEntry(key);
  else
    pgn_totals.dropped++;
}

// Where the reader stands in the move text of one game.
struct GameText {
  int depth;             // variations open: their moves are not the game's
  bool comment;          // inside a brace comment
  int64_t comment_line;  // the line the brace comment opened on
  bool over;             // the result was read: what follows is not the game's
  bool setup;            // the game starts from a set-up position: none of its moves is played
  int plies;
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
    return;
  }
  // A full undo stack takes no more moves of this game.
  if (!*text || gp.move_index >= UNDO_SIZE) return;
  Move move = {ParseMove(text, &gp), 0};
  if (!move.move || !ApplyMove(&gp, &move)) return;
  ++*positions;
  if (++g->plies <= BOOK_PLIES) AddBookEntry(gp.hash_key);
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
int ReadAndAddMoves(PgnReader* r, int64_t* positions, bool setup) {
  GameText g = {};
  g.setup = setup;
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

// The game loop: every game replayed from the initial position.
// Returns the reader, whose error and binary fields say how reading ended.
const PgnReader* ReadGames(FILE* pgn) {
  static PgnReader reader;
  reader.file = pgn;
  reader.next = reader.end = reader.error = 0;
  reader.binary = false;
  reader.line = 1;
  reader.unclosed_line = 0;
  SkipByteOrderMark(&reader);
  Position start;
  SetPosition(&start, START_FEN);
  for (;;) {
    CopyPosition(&start, &gp);
    bool setup = false;
    if (ReadTags(&reader, &setup)) break;
    (setup ? pgn_totals.skipped : pgn_totals.games)++;
    if (ReadAndAddMoves(&reader, &pgn_totals.positions, setup)) break;
    if (!setup && pgn_totals.games % 100 == 0) Print(PRINT_NOT_TO_GUI, ".");
  }
  return &reader;
}

// Whether what was read may replace the book: a file that could not be
// read to its end, or in which no move of any game could be played (an
// empty or binary file, tags only), leaves book.dat as it was.
bool GamesToWrite(const PgnReader* reader, const char* path) {
  // The progress dots, when there are any, end their line first.
  if ((reader->error || reader->binary || !pgn_totals.positions) && pgn_totals.games >= 100) Print(PRINT_NOT_TO_GUI, "\n");
  if (reader->error) {
    PrintF(PRINT_NOT_TO_GUI, "couldn't read PGN file %s: %s; %s left as it was\n", path, std::strerror(reader->error), BOOK_NAME);
    return false;
  }
  if (reader->binary || !pgn_totals.positions) {
    PrintF(PRINT_NOT_TO_GUI, "no games found in %s; %s left as it was\n", path, BOOK_NAME);
    return false;
  }
  return true;
}

void FreeBookList() {
  std::free(firstnbe);
  firstnbe = currentnbe = nullptr;
}

// Sorts and merges the records read, writes them to book.dat and prints the
// totals. Returns 0, or 1 when the book could not be written.
int WriteBook() {
  if (pgn_totals.dropped)
    PrintF(PRINT_NOT_TO_GUI, "\nbook entry list full: %lld records beyond %d dropped.\n",
           static_cast<long long>(pgn_totals.dropped), MAX_BOOK_ENTRIES);

  PrintStdout("\n\nsorting list...");
  int n = static_cast<int>(currentnbe - firstnbe);
  SortBookEntries(firstnbe, n);
  PrintStdout("done\n");
  PrintStdout("tagging duplicate entries...");
  pgn_totals.records = n;
  pgn_totals.merged = TagDuplicateBookEntries();
  StdoutF("done, tagged %d of %d records.\n", static_cast<int>(pgn_totals.merged), n);
  PrintStdout("writing to file...");
  if (!WriteBookEntriesToFile()) return 1;
  PrintStdout("done.\n");
  PrintStdout("freeing memory used for book entry list...");
  FreeBookList();
  PrintStdout("done.\n");
  StdoutF("\n\nprocessed %lld games, %lld positions\n", static_cast<long long>(pgn_totals.games),
          static_cast<long long>(pgn_totals.positions));
  if (pgn_totals.skipped)
    StdoutF("skipped %lld games that start from a set-up position\n", static_cast<long long>(pgn_totals.skipped));
  return 0;
}

// A brace comment that never closes takes every later game with it; the
// games before it are kept, and the last line of the job says where it
// opened. A file whose reading stopped for another reason was not read to
// its end, so no comment is known to stay open.
void ReportUnclosedComment(const PgnReader* reader, const char* path) {
  if (!reader->unclosed_line || reader->error || reader->binary) return;
  std::string line = "unclosed comment at line " + std::to_string(reader->unclosed_line) + ": the rest of " +
                     path + " was not read\n";
  Print(PRINT_NOT_TO_GUI, line.c_str());
}

}  // namespace

int ProcessPGN(const char* path) {
  FILE* pgn = std::fopen(path, "r");
  if (!pgn) {
    Print(PRINT_NOT_TO_GUI, "couldn't open PGN file.\n");
    return 1;
  }
  firstnbe = static_cast<BookEntry*>(std::malloc(BOOK_LIST_BYTES));
  if (!firstnbe) {
    Print(PRINT_NOT_TO_GUI, "couldn't allocate memory for book entry list.\n");
    std::fclose(pgn);
    return 1;
  }
  currentnbe = firstnbe;
  pgn_totals = {};
  const PgnReader* reader = ReadGames(pgn);
  std::fclose(pgn);
  int failed = GamesToWrite(reader, path) ? WriteBook() : 1;
  FreeBookList();
  ReportUnclosedComment(reader, path);
  return failed;
}
