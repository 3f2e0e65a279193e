#include "common/sysfile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <random>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common {

int SysFiles::Open(const char* path, int flags, int mode) { return ::open(path, flags | O_CLOEXEC, mode); }
long SysFiles::Write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }
long SysFiles::PRead(int fd, void* data, std::size_t n, int64_t offset) {
  return ::pread(fd, data, n, static_cast<off_t>(offset));
}
int64_t SysFiles::Size(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}
int SysFiles::Fsync(int fd) { return ::fsync(fd); }
int SysFiles::Fchmod(int fd, int mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }
int SysFiles::Ftruncate(int fd, int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
int SysFiles::Rename(const char* from, const char* to) { return ::rename(from, to); }
int SysFiles::Unlink(const char* path) { return ::unlink(path); }
int SysFiles::Flock(int fd, int operation) {
  int r;
  do {
    r = ::flock(fd, operation);
  } while (r != 0 && errno == EINTR);
  return r;
}
int SysFiles::ClaimLock(int fd) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;  // from 0 to the end, however long the file grows
  int r;
  do {
    r = ::fcntl(fd, F_OFD_SETLK, &fl);
  } while (r != 0 && errno == EINTR);
  if (r != 0 && errno == EACCES) errno = EAGAIN;
  return r;
}
int SysFiles::Close(int fd) { return ::close(fd); }

SysFiles& RealSysFiles() {
  static SysFiles& real = []() -> SysFiles& {
    std::signal(SIGXFSZ, SIG_IGN);
    static SysFiles calls;
    return calls;
  }();
  return real;
}

bool FailingSysFiles::Fail() {
  if (++calls_ != failAt_) return false;
  errno = err_;
  return true;
}
int FailingSysFiles::Open(const char* path, int flags, int mode) {
  return Fail() ? -1 : SysFiles::Open(path, flags, mode);
}
long FailingSysFiles::Write(int fd, const void* data, std::size_t n) {
  return Fail() ? -1 : SysFiles::Write(fd, data, n);
}
long FailingSysFiles::PRead(int fd, void* data, std::size_t n, int64_t offset) {
  return Fail() ? -1 : SysFiles::PRead(fd, data, n, offset);
}
int64_t FailingSysFiles::Size(int fd) { return Fail() ? -1 : SysFiles::Size(fd); }
int FailingSysFiles::Fsync(int fd) { return Fail() ? -1 : SysFiles::Fsync(fd); }
int FailingSysFiles::Fchmod(int fd, int mode) { return Fail() ? -1 : SysFiles::Fchmod(fd, mode); }
int FailingSysFiles::Ftruncate(int fd, int64_t length) { return Fail() ? -1 : SysFiles::Ftruncate(fd, length); }
int FailingSysFiles::Rename(const char* from, const char* to) { return Fail() ? -1 : SysFiles::Rename(from, to); }
int FailingSysFiles::Unlink(const char* path) { return Fail() ? -1 : SysFiles::Unlink(path); }
int FailingSysFiles::Flock(int fd, int operation) { return Fail() ? -1 : SysFiles::Flock(fd, operation); }
int FailingSysFiles::ClaimLock(int fd) { return Fail() ? -1 : SysFiles::ClaimLock(fd); }
int FailingSysFiles::Close(int fd) {
  // A failed close still releases the descriptor, as on Linux.
  if (Fail()) {
    SysFiles::Close(fd);
    errno = err_;
    return -1;
  }
  return SysFiles::Close(fd);
}

namespace {

constexpr const char* kNotRegular = "not a regular file";

bool IsRegular(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// The files of this process that hold their lock for a run. An flock of a second descriptor of
// the same file would wait for the first forever, so before a file is locked, a holder of the
// same file gives its lock up (HolderOf).
std::mutex heldMutex;
std::vector<OutFile*> heldFiles;

bool Identity(int fd, uint64_t& dev, uint64_t& ino) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  dev = st.st_dev;
  ino = st.st_ino;
  return true;
}

}  // namespace

OutFile::~OutFile() {
  ReleaseHeld();
  if (fd_ >= 0) fs_.Close(fd_);
}

void OutFile::ReleaseHeld() {
  if (!held_) return;
  held_ = false;
  std::lock_guard<std::mutex> g(heldMutex);
  std::erase(heldFiles, this);
}

bool OutFile::ReleaseOtherHolder() {
  std::lock_guard<std::mutex> g(heldMutex);
  uint64_t dev = 0, ino = 0;
  if (heldFiles.empty() || !Identity(fd_, dev, ino)) return false;
  for (OutFile* f : heldFiles) {
    if (f == this || f->dev_ != dev || f->ino_ != ino) continue;
    std::erase(heldFiles, f);
    f->held_ = false;
    // Closing drops the lock for certain; that file's next append then says it failed.
    if (f->fs_.Flock(f->fd_, LOCK_UN) != 0) {
      f->Failed("unlock");
      f->fs_.Close(f->fd_);
      f->fd_ = -1;
    }
    return true;
  }
  return false;
}

bool OutFile::HoldLock() {
  if (held_) return true;
  if (fd_ < 0) {
    errno = EBADF;
    return Failed("lock");
  }
  // Two names of one file in this process: each append locks on its own.
  if (ReleaseOtherHolder()) return true;
  if (!Lock()) return false;
  if (!RefreshSize() || (!Identity(fd_, dev_, ino_) && !Failed("stat"))) {
    const std::string why = error_;
    Unlock();
    error_ = why;
    return false;
  }
  held_ = true;
  std::lock_guard<std::mutex> g(heldMutex);
  heldFiles.push_back(this);
  return true;
}

bool OutFile::Failed(const char* what) {
  error_ = path_ + ": " + what + ": " + std::strerror(errno);
  return false;
}

bool OutFile::OpenAppend(const std::string& path) {
  Close();
  path_ = path;
  notRegular_ = false;
  // O_NONBLOCK: a FIFO or device is opened only to be refused, never waited on; on a regular
  // file the flag does nothing.
  constexpr int kExisting = O_RDWR | O_APPEND | O_NOCTTY | O_NONBLOCK;
  fd_ = fs_.Open(path.c_str(), kExisting, 0);
  if (fd_ < 0 && errno == ENOENT) {
    // O_EXCL also fails on a dangling link, which is then not followed.
    fd_ = fs_.Open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    // EEXIST means that the name was taken after the first try, or is a dangling link; for the
    // link this open ends in ENOENT and the call fails.
    if (fd_ < 0 && errno == EEXIST) fd_ = fs_.Open(path.c_str(), kExisting, 0);
  }
  // A folder opened for writing gives EISDIR, which belongs with the non-regular files below
  // rather than with the failed opens.
  if (fd_ < 0 && errno != EISDIR) return Failed("open");
  if (fd_ < 0 || !IsRegular(fd_)) {
    if (fd_ >= 0) fs_.Close(fd_);
    fd_ = -1;
    notRegular_ = true;
    error_ = path_ + ": " + kNotRegular;
    return false;
  }
  if (!RefreshSize()) {
    fs_.Close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool OutFile::RefreshSize() {
  const int64_t n = fd_ < 0 ? -1 : fs_.Size(fd_);
  if (n < 0) return Failed("stat");
  size_ = n;
  return true;
}

bool OutFile::Claim() {
  busy_ = false;
  if (fd_ >= 0 && fs_.ClaimLock(fd_) == 0) return true;
  busy_ = fd_ >= 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  return Failed("hold");
}

bool OutFile::Lock() {
  if (fd_ < 0) {
    errno = EBADF;
    return Failed("lock");
  }
  ReleaseOtherHolder();
  if (fs_.Flock(fd_, LOCK_EX) != 0) return Failed("lock");
  return true;
}

bool OutFile::Unlock() {
  if (fd_ < 0) return true;
  ReleaseHeld();
  if (fs_.Flock(fd_, LOCK_UN) == 0) return true;
  Failed("unlock");
  const std::string why = error_;
  Close();
  error_ = why;
  return false;
}

bool OutFile::Append(std::string_view text) {
  if (held_) {
    const int64_t before = size_;
    if (Write(text)) return true;
    const std::string why = error_;
    if (size_ != before) Truncate(before);
    error_ = why;
    return false;
  }
  if (!Lock()) return false;
  if (!RefreshSize()) {
    Unlock();
    return false;
  }
  const int64_t before = size_;
  if (!Write(text)) {
    const std::string why = error_;
    if (size_ != before) Truncate(before);
    Unlock();
    error_ = why;
    return false;
  }
  return Unlock();
}

bool OutFile::Write(std::string_view data) {
  if (fd_ < 0) {
    errno = EBADF;
    return Failed("write");
  }
  while (!data.empty()) {
    long n = fs_.Write(fd_, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of no bytes sets no errno, so EIO is given as the reason.
      if (n == 0) errno = EIO;
      return Failed("write");
    }
    size_ += n;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool OutFile::Sync() {
  if (fd_ < 0 || fs_.Fsync(fd_) != 0) return Failed("fsync");
  return true;
}

bool OutFile::Truncate(int64_t length) {
  if (fd_ < 0 || fs_.Ftruncate(fd_, length) != 0) return Failed("truncate");
  size_ = length;
  return true;
}

bool OutFile::Close() {
  ReleaseHeld();
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  if (fs_.Close(fd) != 0) return Failed("close");
  return true;
}

namespace {

// "a/b.txt" gives "a", "/b.txt" gives "/", and a bare "b.txt" gives ".".
std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name in folder that no file has yet; short, so that it fits beside a name of 255 bytes.
std::string TempName(const std::string& folder) {
  static std::mt19937_64 gen{std::random_device{}()};
  char buf[32];
  // The 48 random bits give 12 hex digits, so the name has 20 characters.
  std::snprintf(buf, sizeof buf, "/.fpk%012llx.tmp", static_cast<unsigned long long>(gen() & 0xFFFFFFFFFFFFull));
  return folder + buf;
}

bool Fail(std::string* err, const std::string& text) {
  if (err) *err = text;
  return false;
}

bool InGroup(gid_t gid) {
  if (gid == ::getegid()) return true;
  gid_t groups[256];
  const int n = ::getgroups(256, groups);
  for (int i = 0; i < n; ++i)
    if (groups[i] == gid) return true;
  return false;
}

// Whether the mode lets this user write the file, by its bits alone: a rename would replace
// even a read-only file, and the superuser passes every access test.
bool ModeLetsWrite(const struct stat& st) {
  if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) != 0;
  if (InGroup(st.st_gid)) return (st.st_mode & S_IWGRP) != 0;
  return (st.st_mode & S_IWOTH) != 0;
}

}  // namespace

bool RunFile::Append(std::string_view text) {
  if (!out_.isOpen() && (!out_.OpenAppend(path_) || !out_.HoldLock())) {
    out_.Close();
    return false;
  }
  return out_.Append(text);
}

namespace {
// Writes content into a new temporary file beside target (with keepMode, unless -1) and renames
// it over target (see WriteFileAtomic); with locked, the new file stays open there under its lock.
bool WriteByRename(const std::string& path, const std::string& target, std::string_view content, std::string* err,
                   SysFiles& fs, int keepMode, int* locked) {
  if (locked != nullptr) *locked = -1;
  const std::string folder = FolderOf(target);
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = TempName(folder);
    fd = fs.Open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Fail(err, tmp + ": open: " + std::strerror(errno));
  std::string why;
  if (keepMode >= 0 && fs.Fchmod(fd, keepMode) != 0) why = tmp + ": chmod: " + std::strerror(errno);
  // Locked before it has its name, so it is never seen there unlocked.
  if (locked != nullptr && why.empty() && fs.Flock(fd, LOCK_EX | LOCK_NB) != 0) why = tmp + ": lock: " + std::strerror(errno);
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0 && why.empty()) {
    long n = fs.Write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      why = tmp + ": write: " + std::strerror(errno);
      break;
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (why.empty() && fs.Fsync(fd) != 0) why = tmp + ": fsync: " + std::strerror(errno);
  if (locked == nullptr && fs.Close(fd) != 0 && why.empty()) why = tmp + ": close: " + std::strerror(errno);
  if (why.empty() && fs.Rename(tmp.c_str(), target.c_str()) != 0) why = path + ": rename: " + std::strerror(errno);
  if (locked != nullptr && !why.empty()) fs.Close(fd);
  if (locked != nullptr && why.empty()) *locked = fd;
  if (!why.empty()) {
    if (fs.Unlink(tmp.c_str()) != 0) why += " (" + tmp + " left behind: " + std::strerror(errno) + ")";
    return Fail(err, why);
  }
  // Make the new directory entry durable as well.
  int dir = fs.Open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  bool synced = dir >= 0 && fs.Fsync(dir) == 0;
  if (!synced && err) *err = folder + ": fsync: " + std::strerror(errno);
  if (dir >= 0 && fs.Close(dir) != 0 && synced) {
    synced = false;
    if (err) *err = folder + ": close: " + std::strerror(errno);
  }
  if (!synced && locked != nullptr) {
    fs.Close(*locked);  // a failure holds nothing
    *locked = -1;
  }
  return synced;
}
}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view content, std::string* err, SysFiles& fs) {
  // The file that is replaced: path itself, or the regular file a link at path leads to.
  std::string target = path;
  struct stat st {};
  const bool exists = ::lstat(path.c_str(), &st) == 0;
  if (exists) {
    if (S_ISLNK(st.st_mode)) {
      char* real = ::realpath(path.c_str(), nullptr);
      const bool regular = real != nullptr && ::stat(real, &st) == 0 && S_ISREG(st.st_mode);
      if (real != nullptr) target = real;
      std::free(real);
      if (!regular) return Fail(err, path + ": " + kNotRegular);
    } else if (!S_ISREG(st.st_mode)) {
      return Fail(err, path + ": " + kNotRegular);
    }
    if (!ModeLetsWrite(st)) return Fail(err, path + ": not writable, left as it is");
  }
  return WriteByRename(path, target, content, err, fs, exists ? static_cast<int>(st.st_mode & 0777) : -1, nullptr);
}

bool WriteFileWhole(const std::string& path, std::string_view content, std::string* err) {
  return WriteFileAtomic(path, content, err);
}

bool ReplaceFileAtomic(const std::string& path, std::string_view content, std::string* err, SysFiles& fs,
                       int* locked) {
  // A link is replaced by the new file, never followed; anything else but a regular file stays.
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode) && !S_ISREG(st.st_mode))
    return Fail(err, path + ": " + kNotRegular);
  return WriteByRename(path, path, content, err, fs, -1, locked);
}

}  // namespace common
