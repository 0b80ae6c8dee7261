// What differs between POSIX systems and Windows: pages, signals, standard streams, processes and files.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

// ---- Memory --------------------------------------------------------------

// A block of fresh pages, which read as zero; nullptr when the system has
// none to give. Large pages are asked for where the system offers them.
void* AllocatePages(size_t bytes);
void FreePages(void* block, size_t bytes);

// ---- Signals and standard streams ------------------------------------------

// Standard input read byte by byte, unbuffered, and untranslated, so that a
// line ends the same on every system (the reader takes LF and CRLF); standard
// output writes lines as the system's programs do (LF, CRLF on Windows). A
// write to a GUI that went away fails instead of killing the program.
void SetUpStandardStreams();
// Whether a failed write's error says the reader of the stream is gone for good.
bool ReaderIsGone(int error);
// Turns a file-size limit's signal off (on) around a write that may hit it,
// so that the write fails instead of ending the program.
void IgnoreFileSizeSignal(bool ignore);

// ---- Processes -------------------------------------------------------------

long long ProcessId();
// Whether no process of that id runs now (an id the system may not tell of
// counts as running).
bool ProcessIsGone(long long id);

// ---- Files -------------------------------------------------------------------

// Creates name for writing when nothing of that name exists (a link, even a
// dangling one, counts); -1 with errno otherwise.
int CreateExclusively(const char* name);
// Creates or truncates name for writing, never through a link; -1 with errno.
int CreateTruncated(const char* name);
// The status of path itself, not of what a link there points to; -1 with errno.
int LinkStatus(const char* path, struct stat* st);
bool IsLink(const struct stat& st);
// The target of the link at path; false with errno.
bool ReadLink(const char* path, std::string* target);
// Removes dir/name when it is a regular file (a link there is left).
void RemoveRegularFile(const std::string& dir, const char* name);
// Gives the open file fd the permission bits of mode where the system has them.
bool SetFileMode(int fd, mode_t mode);
// The file's bytes are on the disk when it returns true.
bool SyncFile(int fd);
// The directory's entries (a rename in it) are on the disk, where the system can tell.
void SyncDirectory(const std::string& dir);
// Puts from in place of to, replacing it as one step; 0 or the error.
int RenameOver(const char* from, const char* to);
// The umask, for the permissions a new file gets.
mode_t CreationMask();
