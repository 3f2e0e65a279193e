#include "common/sysfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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
int SysFiles::Ftruncate(int fd, int64_t length) { return ::ftruncate(fd, static_cast<off_t>(length)); }
int SysFiles::Rename(const char* from, const char* to) { return ::rename(from, to); }
int SysFiles::Close(int fd) { return ::close(fd); }

SysFiles& RealSysFiles() {
  static SysFiles real;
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
int FailingSysFiles::Ftruncate(int fd, int64_t length) { return Fail() ? -1 : SysFiles::Ftruncate(fd, length); }
int FailingSysFiles::Rename(const char* from, const char* to) { return Fail() ? -1 : SysFiles::Rename(from, to); }
int FailingSysFiles::Close(int fd) {
  // A failed close still releases the descriptor, as on Linux.
  if (Fail()) {
    SysFiles::Close(fd);
    errno = err_;
    return -1;
  }
  return SysFiles::Close(fd);
}

OutFile::~OutFile() {
  if (fd_ >= 0) fs_.Close(fd_);
}

bool OutFile::Failed(const char* what) {
  error_ = path_ + ": " + what + ": " + std::strerror(errno);
  return false;
}

bool OutFile::OpenAppend(const std::string& path) {
  Close();
  path_ = path;
  fd_ = fs_.Open(path.c_str(), O_RDWR | O_APPEND | O_CREAT, 0666);
  if (fd_ < 0) return Failed("open");
  size_ = fs_.Size(fd_);
  if (size_ < 0) {
    Failed("stat");
    fs_.Close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool OutFile::OpenTruncate(const std::string& path) {
  Close();
  path_ = path;
  fd_ = fs_.Open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT, 0666);
  if (fd_ < 0) return Failed("open");
  size_ = 0;
  return true;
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
  if (fd_ < 0) return true;
  int fd = fd_;
  fd_ = -1;
  if (fs_.Close(fd) != 0) return Failed("close");
  return true;
}

namespace {

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view content, std::string* err, SysFiles& fs) {
  const std::string tmp = path + ".tmp";
  OutFile out(fs);
  bool ok = out.OpenTruncate(tmp) && out.Write(content) && out.Sync() && out.Close();
  if (ok && fs.Rename(tmp.c_str(), path.c_str()) != 0) {
    ok = false;
    if (err) *err = path + ": rename: " + std::strerror(errno);
  } else if (!ok && err) {
    *err = out.error();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the new directory entry durable as well.
  const std::string folder = FolderOf(path);
  int dir = fs.Open(folder.c_str(), O_RDONLY | O_DIRECTORY, 0);
  bool synced = dir >= 0 && fs.Fsync(dir) == 0;
  if (!synced && err) *err = folder + ": fsync: " + std::strerror(errno);
  if (dir >= 0 && fs.Close(dir) != 0 && synced) {
    synced = false;
    if (err) *err = folder + ": close: " + std::strerror(errno);
  }
  return synced;
}

}  // namespace common
