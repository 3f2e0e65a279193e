// The file-system calls of every writer, behind one seam so that tests can make any call fail.
// The real implementation forwards to POSIX; the functions return -1 and set errno on failure.
//
//   common::OutFile out;
//   if (!out.OpenAppend("wahn.txt") || !out.Append(line)) report(out.error());  // whole line or none
//   common::WriteFileAtomic("fit_fnam.env", text, &err);                        // old or new, never half
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace common {

class SysFiles {
 public:
  virtual ~SysFiles() = default;
  virtual int Open(const char* path, int flags, int mode);
  virtual long Write(int fd, const void* data, std::size_t n);
  virtual long PRead(int fd, void* data, std::size_t n, int64_t offset);
  virtual int64_t Size(int fd);  // current length of the open file
  virtual int Fsync(int fd);
  virtual int Fchmod(int fd, int mode);
  virtual int Ftruncate(int fd, int64_t length);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
  virtual int Flock(int fd, int operation);  // LOCK_EX or LOCK_UN
  // An exclusive lock of the whole file held by this open file until it is closed, taken without
  // waiting (EAGAIN when another open file holds it). Independent of Flock.
  virtual int ClaimLock(int fd);
  virtual int Close(int fd);
};

// The real calls. From its first use on, the process ignores SIGXFSZ, so that a file-size limit
// makes a write fail (EFBIG), which is reported and cut back, instead of killing the program.
SysFiles& RealSysFiles();

// Test seam: fails the call with number failAt (1 = first call, counting every call) with err.
class FailingSysFiles : public SysFiles {
 public:
  explicit FailingSysFiles(int failAt, int err = 5 /* EIO */) : failAt_(failAt), err_(err) {}
  int calls() const { return calls_; }
  int Open(const char* path, int flags, int mode) override;
  long Write(int fd, const void* data, std::size_t n) override;
  long PRead(int fd, void* data, std::size_t n, int64_t offset) override;
  int64_t Size(int fd) override;
  int Fsync(int fd) override;
  int Fchmod(int fd, int mode) override;
  int Ftruncate(int fd, int64_t length) override;
  int Rename(const char* from, const char* to) override;
  int Unlink(const char* path) override;
  int Flock(int fd, int operation) override;
  int ClaimLock(int fd) override;
  int Close(int fd) override;

 private:
  bool Fail();
  int calls_ = 0;
  int failAt_;
  int err_;
};

// A file opened for appending through a SysFiles seam. Every method returns false on failure
// and keeps the reason in error().
class OutFile {
 public:
  explicit OutFile(SysFiles& fs = RealSysFiles()) : fs_(fs) {}
  ~OutFile();  // closes without syncing
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens an existing regular file (also through a symbolic link) read-write for appending, in
  // place, so it keeps its owner and mode; anything else that exists is refused (notRegular()).
  // A missing file is created empty and exclusively: a file that appears meanwhile is opened
  // instead, and a dangling link is never followed.
  bool OpenAppend(const std::string& path);
  // Appends text whole or not at all: under the file's lock, and on a failure part-way the file
  // is cut back to its length before.
  bool Append(std::string_view text);
  // Keeps the lock from now until Close(), for a writer that appends many texts in one run:
  // each Append is then a single write (the length is known), still cut back on a failure.
  // When another file of this process holds the same file's lock, neither holds it (each append
  // locks on its own, as before), so two names of one file never wait on each other.
  bool HoldLock();
  bool holdsLock() const { return held_; }

  // The pieces, for writers that check the file before they append (the caller holds the lock).
  bool Lock();    // exclusive advisory lock, waits for other writers
  bool Unlock();  // on failure closes the file, which drops the lock
  bool RefreshSize();                          // size() from the file itself
  bool Write(std::string_view data);           // whole text, retrying short writes
  bool Sync();                                 // fsync
  bool Truncate(int64_t length);
  // Claims the file for as long as it stays open (SysFiles::ClaimLock), so that another program
  // that asks the same is refused; the writers' Lock() does not see it. False and busy() when
  // another holds it.
  bool Claim();
  bool Close();
  bool isOpen() const { return fd_ >= 0; }
  bool notRegular() const { return notRegular_; }
  bool busy() const { return busy_; }
  const std::string& path() const { return path_; }
  int64_t size() const { return size_; }  // bytes in the file as far as this writer knows
  int fd() const { return fd_; }
  const std::string& error() const { return error_; }

 private:
  bool Failed(const char* what);
  void ReleaseHeld();  // this file no longer holds its lock for the run
  bool ReleaseOtherHolder();  // another file of this process holding this one's lock gives it up
  SysFiles& fs_;
  int fd_ = -1;
  bool held_ = false;
  uint64_t dev_ = 0, ino_ = 0;  // of the held file
  int64_t size_ = 0;
  bool notRegular_ = false;
  bool busy_ = false;
  std::string path_;
  std::string error_;
};

// An append file of a whole run: opened when its first text comes (a run that writes nothing
// to it leaves no file), then locked until Close(); each Append is one write, whole or cut back.
class RunFile {
 public:
  explicit RunFile(std::string path, SysFiles& fs = RealSysFiles()) : path_(std::move(path)), out_(fs) {}
  bool Append(std::string_view text);
  bool Close() { return out_.Close(); }
  const std::string& path() const { return path_; }
  const std::string& error() const { return out_.error(); }

 private:
  std::string path_;
  OutFile out_;
};

// Replaces path by content atomically: writes a temporary file of a new name in path's folder
// (created exclusively, never through a link), syncs it, renames it over path and syncs the
// folder. A link to a regular file is written through (its target is replaced); an existing
// path that is no regular file, or one whose mode lets the user not write it (read-only, or
// another's without write permission for the group or others), is refused; a replaced file
// keeps its mode. False (and err set) when any step fails; path is unchanged unless only the
// folder sync failed.
bool WriteFileAtomic(const std::string& path, std::string_view content, std::string* err = nullptr,
                     SysFiles& fs = RealSysFiles());
// WriteFileAtomic through the real seam, in the shape of the kit's file writer (kit/filewriter.h):
// the programs' saved pictures and screen snapshots.
bool WriteFileWhole(const std::string& path, std::string_view content, std::string* err);
// The same for a program's own scratch files: a symbolic link at path is replaced by the new
// file, never written through. With locked, the new file is locked (flock, exclusive) before it
// is renamed into place and stays open in *locked for the caller to close; -1 on failure.
bool ReplaceFileAtomic(const std::string& path, std::string_view content, std::string* err = nullptr,
                       SysFiles& fs = RealSysFiles(), int* locked = nullptr);


}  // namespace common
