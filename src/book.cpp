// The opening book: reading and writing book.dat records, book move choice, and building a book from PGN.
#include "book.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "apply.h"
#include "legal.h"
#include "notation.h"
#include "output.h"
#include "pgn.h"
#include "platform.h"
#include "position.h"
#include "progress.h"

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
    ApplyMove(position, &m);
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

Move* BookMove(Position* position, uint32_t* count, uint64_t* total_out) {
  if (!book_file) return nullptr;
  Move* first = mptr[0];
  int n = static_cast<int>(std::min<ptrdiff_t>(mptr[1] - first, LEGAL_LIST_SIZE));
  uint32_t counts[LEGAL_LIST_SIZE] = {};
  uint64_t total = BookMoveCounts(position, first, n, counts);
  if (!total) return nullptr;
  int chosen = ChooseByCount(counts, n, Random32() % total);
  if (count) *count = counts[chosen];
  if (total_out) *total_out = total;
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
    if (LinkStatus(path.c_str(), &st) != 0) {
      if (errno != ENOENT) return errno;
      *target = path;
      *mode = NEW_FILE_MODE & ~CreationMask();
      return 0;
    }
    if (!IsLink(st)) {
      if (S_ISDIR(st.st_mode)) return EISDIR;
      if (!S_ISREG(st.st_mode)) return EINVAL;
      *target = path;
      *mode = st.st_mode & PERMISSION_BITS;
      return 0;
    }
    std::string link;
    if (!ReadLink(path.c_str(), &link)) return errno;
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
long long TempFileOwner(const char* name, const std::string& base) {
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
  return p[TEMP_SUFFIX_LENGTH] ? 0 : pid;
}

// A build killed outright leaves its temporary file behind. Its name holds
// the id of the process that made it, which exists from before the file is
// made until after it is renamed: a file whose process is gone is a
// leftover, and no running build's file is ever taken for one. A lock on the
// file would leave a moment between mkstemp and taking the lock in which a
// fresh file looks abandoned. A reused id only keeps a leftover longer.
// Files without an id, made by earlier versions, stay: nothing tells whether
// a build of such a version still writes one. Only regular files are
// removed; a link of that name is not followed.
void RemoveLeftovers(const std::string& dir, const std::string& base) {
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  const long long self = ProcessId();
  while (const dirent* e = readdir(d)) {
    const long long owner = TempFileOwner(e->d_name, base);
    if (owner && owner != self && ProcessIsGone(owner)) RemoveRegularFile(dir, e->d_name);
  }
  closedir(d);
}

// Creates the temporary file for a new target beside it, once the leftovers
// of killed builds are gone (they may be what fills the disk). Returns its
// descriptor, with its name in *temp, or -1.
int MakeTempFile(const std::string& target, std::string* temp) {
  RemoveLeftovers(DirectoryOf(target), BaseNameOf(target));
  *temp = target + TEMP_INFIX + std::to_string(ProcessId()) + "-" + std::string(TEMP_SUFFIX_LENGTH, 'X');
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

// Writes what write puts into the open temporary file fd and closes it: the
// bytes are on the disk when it returns 0, else the error.
int WriteAndSync(int fd, mode_t mode, int (*write)(FILE*, const void*), const void* data) {
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    int error = errno;
    close(fd);
    return error;
  }
  errno = 0;
  int ok = SetFileMode(fd, mode) && write(file, data) && SyncFile(fd);
  int error = ok ? 0 : errno ? errno : EIO;
  if (std::fclose(file) != 0 && ok) error = errno ? errno : EIO;
  return error;
}

int WriteBookRecords(FILE* file, const void*) { return WriteRecords(file); }

int WriteText(FILE* file, const void* data) {
  const std::string& text = *static_cast<const std::string*>(data);
  return std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
}

// A new target goes to a temporary file beside the one it replaces and is
// renamed over it only once complete and on the disk, so a failed or killed
// write leaves the previous file as it was. A file-size limit makes the write
// fail rather than end the program, so the temporary file is removed. 0, or
// the error with *step naming what failed ("create" or "write").
int ReplaceThrough(const std::string& target, mode_t mode, int (*write)(FILE*, const void*), const void* data,
                   const char** step) {
  std::string temp;
  int fd = MakeTempFile(target, &temp);
  if (fd < 0) {
    *step = "create";
    return errno;
  }
  IgnoreFileSizeSignal(true);
  int error = WriteAndSync(fd, mode, write, data);
  IgnoreFileSizeSignal(false);
  if (!error) error = RenameOver(temp.c_str(), target.c_str());
  if (error) {
    unlink(temp.c_str());
    *step = "write";
    return error;
  }
  // The rename itself lasts: the directory entry is flushed too.
  SyncDirectory(DirectoryOf(target));
  return 0;
}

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
  const char* step = "";
  if (int error = ReplaceThrough(target, mode, WriteBookRecords, nullptr, &step)) {
    ReportWriteFailure(step, error);
    return 0;
  }
  return 1;
}

}  // namespace

int ReplaceFileWith(const std::string& target, const std::string& text) {
  const char* step = "";
  return ReplaceThrough(target, NEW_FILE_MODE & ~CreationMask(), WriteText, &text, &step);
}

// The open book is closed first (Windows replaces no file held open): the
// new one is opened after, or the old one again when the write failed.
int WriteBookEntriesToFile() {
  const bool was_open = book_file != nullptr;
  if (book_file) std::fclose(book_file);
  book_file = nullptr;
  if (!ReplaceBookFile()) {
    if (was_open) book_file = OpenBookFile();
    return 0;
  }
  book_file = OpenBookFile();
  if (!book_file) {
    ReportWriteFailure("reopen", errno);
    return 0;
  }
  return 1;
}

// ---- PGN import ----------------------------------------------------------

namespace {

void AddBookEntry(uint64_t key) {
  if (currentnbe < firstnbe + MAX_BOOK_ENTRIES)
    *currentnbe++ = NewBookEntry(key);
  else
    pgn_totals.dropped++;
}

// The build's progress line: the bytes of the PGN file read, of its size.
ProgressLine build_progress;
FILE* build_pgn = nullptr;

// The book keeps the positions of a game's first BOOK_PLIES half-moves.
// Each game's first move moves the progress line on.
void AddGamePosition(const Position* pos, int ply) {
  if (ply <= BOOK_PLIES) AddBookEntry(pos->hash_key);
  if (ply == 1 && build_progress.shown) {
    const long read = std::ftell(build_pgn);
    if (read >= 0) ShowProgress(build_progress, read);
  }
}

// The size of the PGN file for the progress line; 0 (not known) unless it is a regular file.
long PgnFileSize(FILE* pgn) {
  struct stat st;
  return fstat(fileno(pgn), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<long>(st.st_size) : 0;
}

// Whether what was read may replace the book: a file in which no move of
// any game could be played (an empty or binary file, tags only) leaves
// book.dat as it was.
bool GamesToWrite(const char* path) {
  if (pgn_totals.positions) return true;
  // The progress dots, when there are any, end their line first.
  if (pgn_totals.games >= PROGRESS_GAMES) Print(PRINT_NOT_TO_GUI, "\n");
  PrintF(PRINT_NOT_TO_GUI, "no games found in %s; %s left as it was\n", path, BOOK_NAME);
  return false;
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

// A brace comment that never closes takes every later game with it, and a
// NUL byte or a failed read ends the reading where it stands; the games
// before are kept, and the last line of the job says where reading stopped.
// A file whose reading stopped at a NUL or an error was not read to its
// end, so no comment is known to stay open.
void ReportUnreadRest(const PgnRead* read, const char* path) {
  std::string where;
  if (read->binary)
    where = "NUL byte at byte " + std::to_string(read->stopped_at);
  else if (read->error)
    where = "read error at byte " + std::to_string(read->stopped_at) + " (" + std::strerror(read->error) + ")";
  else if (read->unclosed_line)
    where = "unclosed comment at line " + std::to_string(read->unclosed_line);
  else
    return;
  const std::string line = where + ": the rest of " + path + " was not read\n";
  Print(PRINT_NOT_TO_GUI, line.c_str());
}

// A directory holds no text (POSIX systems open it for reading, Windows does
// not open it at all): it is refused by name before it is opened. Returns 1
// when the path is one.
int RefuseDirectory(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  PrintF(PRINT_NOT_TO_GUI, "couldn't read PGN file %s: %s; %s left as it was\n", path, std::strerror(EISDIR),
         BOOK_NAME);
  return 1;
}

}  // namespace

// The file is read as bytes on every system (its line ends, and where a
// reading stopped, the same).
int ProcessPGN(const char* path) {
  if (RefuseDirectory(path)) return 1;
  FILE* pgn = std::fopen(path, "rb");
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
  build_pgn = pgn;
  build_progress = StartProgress("bytes", PgnFileSize(pgn));
  const PgnRead read = ReadPgnGames(pgn, AddGamePosition);
  EndProgress(build_progress);
  std::fclose(pgn);
  pgn_totals.games = read.games;
  pgn_totals.skipped = read.skipped;
  pgn_totals.positions = read.positions;
  int failed = GamesToWrite(path) ? WriteBook() : 1;
  FreeBookList();
  ReportUnreadRest(&read, path);
  return failed;
}
