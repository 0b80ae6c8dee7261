// The POSIX and the Windows side of the system calls the engine makes.
#include "platform.h"

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Windows keeps only a read-only bit; the C runtime's calls take these.
constexpr int NEW_FILE_PERMISSIONS = _S_IREAD | _S_IWRITE;
constexpr int WRITE_FLAGS = O_WRONLY | O_CREAT | O_BINARY;
#else
constexpr mode_t NEW_FILE_PERMISSIONS = 0666;
constexpr int WRITE_FLAGS = O_WRONLY | O_CREAT;
#endif

#ifndef _WIN32
void (*file_size_handler)(int) = SIG_DFL;
#endif

}  // namespace

#ifdef _WIN32

// Committed at once and zeroed by the system, as fresh anonymous pages are.
void* AllocatePages(size_t bytes) { return VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE); }

void FreePages(void* block, size_t) {
  if (block) VirtualFree(block, 0, MEM_RELEASE);
}

// Windows has no broken-pipe signal: the write fails by itself. Input in
// binary mode keeps a Ctrl-Z byte from ending it and leaves each CR to the
// reader; output stays in text mode, so lines end in CRLF as Windows
// programs and the GUIs there expect.
void SetUpStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

// A write to a pipe whose reader closed it fails with ERROR_NO_DATA, which
// the C runtime gives as EINVAL (or EPIPE).
bool ReaderIsGone(int error) { return error == EPIPE || error == EBADF || error == EIO || error == EINVAL; }

// Windows has no file-size limit signal.
void IgnoreFileSizeSignal(bool) {}

long long ProcessId() { return static_cast<long long>(GetCurrentProcessId()); }

// A process that ended but whose handle someone still holds keeps its id and
// counts as running; an id no process has gives ERROR_INVALID_PARAMETER.
bool ProcessIsGone(long long id) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(id));
  if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
  CloseHandle(process);
  return ended;
}

int CreateExclusively(const char* name) { return _open(name, WRITE_FLAGS | O_EXCL, NEW_FILE_PERMISSIONS); }

int CreateTruncated(const char* name) { return _open(name, WRITE_FLAGS | O_TRUNC, NEW_FILE_PERMISSIONS); }

// The C runtime's stat sees no links.
int LinkStatus(const char* path, struct stat* st) { return stat(path, st); }

bool IsLink(const struct stat&) { return false; }

bool ReadLink(const char*, std::string*) {
  errno = EINVAL;
  return false;
}

void RemoveRegularFile(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

bool SetFileMode(int, mode_t) { return true; }

bool SyncFile(int fd) { return _commit(fd) == 0; }

// Windows writes a rename's directory entry with the rename.
void SyncDirectory(const std::string&) {}

// The C runtime's rename refuses a target that exists.
int RenameOver(const char* from, const char* to) {
  if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
  switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EACCES;
  }
}

// Windows has no umask: new files are readable and writable.
mode_t CreationMask() { return 0; }

#else

// Every probe lands on a random page of a table far larger than any cache:
// large pages spare most of the address-translation misses.
void* AllocatePages(size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
  madvise(p, bytes, MADV_HUGEPAGE);
#endif
  return p;
}

void FreePages(void* block, size_t bytes) {
  if (block) munmap(block, bytes);
}

// A GUI that went away closes the engine's output: the write fails (EPIPE)
// and the output path ends the run as quit does, where the signal's default
// would kill the engine with its log cut off.
void SetUpStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
  std::setvbuf(stdin, nullptr, _IONBF, 0);
}

bool ReaderIsGone(int error) { return error == EPIPE || error == EBADF || error == EIO; }

void IgnoreFileSizeSignal(bool ignore) {
  if (ignore)
    file_size_handler = std::signal(SIGXFSZ, SIG_IGN);
  else
    std::signal(SIGXFSZ, file_size_handler);
}

long long ProcessId() { return getpid(); }

bool ProcessIsGone(long long id) { return kill(static_cast<pid_t>(id), 0) != 0 && errno == ESRCH; }

int CreateExclusively(const char* name) { return open(name, WRITE_FLAGS | O_EXCL, NEW_FILE_PERMISSIONS); }

int CreateTruncated(const char* name) { return open(name, WRITE_FLAGS | O_TRUNC | O_NOFOLLOW, NEW_FILE_PERMISSIONS); }

int LinkStatus(const char* path, struct stat* st) { return lstat(path, st); }

bool IsLink(const struct stat& st) { return S_ISLNK(st.st_mode); }

bool ReadLink(const char* path, std::string* target) {
  std::string link(PATH_MAX, '\0');
  ssize_t n = readlink(path, link.data(), link.size());
  if (n < 0) return false;
  link.resize(n);
  *target = link;
  return true;
}

void RemoveRegularFile(const std::string& dir, const char* name) {
  const std::string path = dir + "/" + name;
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(path.c_str());
}

bool SetFileMode(int fd, mode_t mode) { return fchmod(fd, mode) == 0; }

bool SyncFile(int fd) { return fsync(fd) == 0; }

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

int RenameOver(const char* from, const char* to) { return std::rename(from, to) == 0 ? 0 : errno; }

mode_t CreationMask() {
  mode_t mask = umask(0);
  umask(mask);
  return mask;
}

#endif
