#include "common/sysfile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testsupport/dectest_util.h"

namespace common {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::WriteText;

// Files of the folder other than the ones named.
std::vector<std::string> Others(const fs::path& dir, std::initializer_list<std::string> known) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
  }
  return out;
}

// A link planted where a temporary file used to go, names of 255 bytes, a link to a regular
// file, and things that are no regular file.
TEST(WriteFileAtomic, TemporaryFileIsNewAndTargetsOnlyRegularFiles) {
  fs::remove_all("wfa");
  fs::create_directories("wfa");
  WriteText("wfa/victim.txt", "precious");
  fs::create_symlink("victim.txt", "wfa/out.txt.tmp");
  std::string err;
  ASSERT_TRUE(WriteFileAtomic("wfa/out.txt", "new", &err)) << err;
  EXPECT_EQ(ReadText("wfa/out.txt"), "new");
  EXPECT_EQ(ReadText("wfa/victim.txt"), "precious");
  EXPECT_TRUE(fs::is_symlink("wfa/out.txt.tmp"));

  for (std::size_t len : {252u, 253u, 254u, 255u}) {
    const std::string name = "wfa/" + std::string(len, 'n');
    ASSERT_TRUE(WriteFileAtomic(name, "long", &err)) << len << " " << err;
    EXPECT_EQ(ReadText(name), "long");
    ASSERT_TRUE(WriteFileAtomic(name, "again", &err)) << len << " " << err;
    EXPECT_EQ(ReadText(name), "again");
    fs::remove(name);
  }

  // Written through a link: the link stays, the file it leads to gets the text.
  WriteText("wfa/real.txt", "old");
  fs::create_symlink("real.txt", "wfa/link.txt");
  ASSERT_TRUE(WriteFileAtomic("wfa/link.txt", "through", &err)) << err;
  EXPECT_TRUE(fs::is_symlink("wfa/link.txt"));
  EXPECT_EQ(ReadText("wfa/real.txt"), "through");

  ASSERT_EQ(::mkfifo("wfa/fifo", 0600), 0);
  fs::create_directories("wfa/dir");
  fs::create_symlink("/dev/null", "wfa/null");
  fs::create_symlink("nowhere.txt", "wfa/dangling");
  for (const char* name : {"wfa/fifo", "wfa/dir", "wfa/null", "wfa/dangling"}) {
    err.clear();
    EXPECT_FALSE(WriteFileAtomic(name, "x", &err)) << name;
    EXPECT_EQ(err, std::string(name) + ": not a regular file");
  }
  EXPECT_TRUE(fs::is_fifo("wfa/fifo"));
  EXPECT_TRUE(fs::is_symlink("wfa/null"));
  EXPECT_FALSE(fs::exists("wfa/nowhere.txt"));
  EXPECT_EQ(Others("wfa", {"victim.txt", "out.txt", "out.txt.tmp", "real.txt", "link.txt", "fifo", "dir", "null",
                           "dangling"}),
            std::vector<std::string>{});
}

// Scratch files: a planted link is replaced, never written through; the locked form keeps the new
// file locked, and any failing call leaves nothing held.
TEST(ReplaceFileAtomic, ReplacesLinksAndKeepsTheNewFileLocked) {
  fs::remove_all("rfa");
  fs::create_directories("rfa");
  WriteText("rfa/victim.txt", "precious");
  ::chmod("rfa/victim.txt", 0600);
  fs::create_symlink("victim.txt", "rfa/tmp.");
  fs::create_symlink("nowhere.txt", "rfa/dangling");
  std::string err;
  for (const char* name : {"rfa/tmp.", "rfa/dangling"}) {
    ASSERT_TRUE(ReplaceFileAtomic(name, "scratch", &err)) << err;
    EXPECT_FALSE(fs::is_symlink(name)) << name;
    EXPECT_EQ(ReadText(name), "scratch");
  }
  EXPECT_EQ(ReadText("rfa/victim.txt"), "precious");
  EXPECT_EQ(fs::status("rfa/victim.txt").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists("rfa/nowhere.txt"));
  ASSERT_EQ(::mkfifo("rfa/fifo", 0600), 0);
  fs::create_directories("rfa/dir");
  for (const char* name : {"rfa/fifo", "rfa/dir"}) {
    EXPECT_FALSE(ReplaceFileAtomic(name, "x", &err)) << name;
    EXPECT_EQ(err, std::string(name) + ": not a regular file");
  }

  int held = -1;
  ASSERT_TRUE(ReplaceFileAtomic("rfa/run.rst", "rest", &err, RealSysFiles(), &held)) << err;
  ASSERT_GE(held, 0);
  const int other = ::open("rfa/run.rst", O_RDONLY);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);  // another opener finds it in use
  EXPECT_EQ(errno, EWOULDBLOCK);
  ::close(held);
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);

  for (int failAt = 1;; ++failAt) {
    FailingSysFiles sys(failAt);
    held = 7;
    const bool ok = ReplaceFileAtomic("rfa/run.rst", "neu", &err, sys, &held);
    if (sys.calls() < failAt) {
      EXPECT_TRUE(ok);
      ::close(held);
      break;
    }
    EXPECT_FALSE(ok) << "call " << failAt;
    EXPECT_EQ(held, -1) << "call " << failAt;
    ASSERT_LT(failAt, 50);
  }
}

// Every call may fail: the target keeps its old text, and the temporary file is removed, or, when
// its removal failed too, the message says so.
TEST(WriteFileAtomic, EveryFailingCallLeavesTheOldFile) {
  fs::remove_all("wff");
  fs::create_directories("wff");
  for (int failAt = 1;; ++failAt) {
    WriteText("wff/t.txt", "old");
    std::string err;
    FailingSysFiles sys(failAt);
    const bool ok = WriteFileAtomic("wff/t.txt", "new text", &err, sys);
    if (sys.calls() < failAt) {
      EXPECT_TRUE(ok);
      break;
    }
    EXPECT_FALSE(ok) << "call " << failAt;
    EXPECT_FALSE(err.empty()) << "call " << failAt;
    const std::string text = ReadText("wff/t.txt");
    const bool folderSync = text == "new text";  // only the last steps may fail after the rename
    if (!folderSync) {
      EXPECT_EQ(text, "old") << "call " << failAt;
    }
    const auto others = Others("wff", {"t.txt"});
    if (err.find("left behind") != std::string::npos) {
      EXPECT_EQ(others.size(), 1u) << err;
      for (const auto& o : others) fs::remove("wff/" + o);
    } else {
      EXPECT_EQ(others, std::vector<std::string>{}) << "call " << failAt << ": " << err;
    }
    ASSERT_LT(failAt, 50);
  }
}

// A file whose mode does not let the user write it is refused, never replaced through the
// rename (which the folder alone would allow, and which the superuser may always do); a
// replaced file keeps its mode.
TEST(WriteFileAtomic, KeepsTheModeAndRefusesWhatTheUserMayNotWrite) {
  fs::remove_all("wfm");
  fs::create_directories("wfm");
  ::umask(022);
  struct Case {
    int mode;
    bool others;  // owned by another user (when this one may give files away)
    bool replaced;
  };
  const Case cases[] = {{0600, false, true}, {0640, false, true}, {0666, false, true}, {0444, false, false},
                        {0400, false, false}, {0644, true, false}, {0666, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << std::oct << c.mode << (c.others ? ", owned by another user" : ""));
    char name[32];
    std::snprintf(name, sizeof name, "wfm/f%o%s", static_cast<unsigned>(c.mode), c.others ? "o" : "");
    WriteText(name, "old");
    ASSERT_EQ(::chmod(name, static_cast<mode_t>(c.mode)), 0);
    if (c.others && ::chown(name, 65534, 65534) != 0) continue;
    std::string err;
    EXPECT_EQ(WriteFileAtomic(name, "new", &err), c.replaced) << name << " " << err;
    EXPECT_EQ(ReadText(name), c.replaced ? "new" : "old") << name;
    struct stat st {};
    ASSERT_EQ(::stat(name, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, static_cast<mode_t>(c.mode)) << name;
    if (!c.replaced) {
      EXPECT_EQ(err, std::string(name) + ": not writable, left as it is");
    }
  }
  EXPECT_EQ(Others("wfm", {"f600", "f640", "f666", "f444", "f400", "f644o", "f666o"}), std::vector<std::string>{});
}

// Fails the first write part-way, as a full disk or a file-size limit does.
struct ShortDisk : SysFiles {
  int writes = 0;
  long Write(int fd, const void* data, std::size_t n) override {
    if (++writes == 1) return SysFiles::Write(fd, data, n / 2);
    errno = ENOSPC;
    return -1;
  }
};

TEST(OutFile, AppendsInPlaceWholeOrNotAtAll) {
  fs::remove_all("of");
  fs::create_directories("of");
  WriteText("of/t.txt", "first\r\n");
  ::chmod("of/t.txt", 0640);
  struct stat before {};
  ASSERT_EQ(::stat("of/t.txt", &before), 0);
  {
    OutFile out;
    ASSERT_TRUE(out.OpenAppend("of/t.txt"));
    ASSERT_TRUE(out.Append("second\r\n"));
  }
  {
    ShortDisk disk;
    OutFile out(disk);
    ASSERT_TRUE(out.OpenAppend("of/t.txt"));
    EXPECT_FALSE(out.Append("a line that does not fit\r\n"));
    EXPECT_NE(out.error().find("No space left on device"), std::string::npos) << out.error();
  }
  EXPECT_EQ(ReadText("of/t.txt"), "first\r\nsecond\r\n");
  struct stat after {};
  ASSERT_EQ(::stat("of/t.txt", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);

  // A missing file is created; anything that is no regular file is refused untouched.
  {
    OutFile out;
    ASSERT_TRUE(out.OpenAppend("of/new.txt"));
    ASSERT_TRUE(out.Append("x"));
  }
  EXPECT_EQ(ReadText("of/new.txt"), "x");
  ASSERT_EQ(::mkfifo("of/fifo", 0600), 0);
  fs::create_symlink("/dev/zero", "of/zero");
  fs::create_symlink("gone.txt", "of/dangling");
  fs::create_directories("of/dir");
  for (const char* name : {"of/fifo", "of/zero", "of/dir"}) {
    OutFile out;
    EXPECT_FALSE(out.OpenAppend(name)) << name;
    EXPECT_TRUE(out.notRegular()) << name;
    EXPECT_EQ(out.error(), std::string(name) + ": not a regular file");
  }
  OutFile out;
  EXPECT_FALSE(out.OpenAppend("of/dangling"));
  EXPECT_FALSE(fs::exists("of/gone.txt"));
  EXPECT_TRUE(fs::is_fifo("of/fifo"));
}

}  // namespace
}  // namespace common

namespace common {
namespace {

// Counts the calls of each kind.
class CountingSysFiles : public SysFiles {
 public:
  int writes = 0, locks = 0, sizes = 0;
  long Write(int fd, const void* data, std::size_t n) override {
    ++writes;
    return SysFiles::Write(fd, data, n);
  }
  int64_t Size(int fd) override {
    ++sizes;
    return SysFiles::Size(fd);
  }
  int Flock(int fd, int operation) override {
    ++locks;
    return SysFiles::Flock(fd, operation);
  }
};

bool LockedElsewhere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return locked;
}

// A run's file holds its lock from HoldLock to Close: each append is one write, a failed one is
// cut back, and two names of one file in the process never wait on each other.
TEST(OutFile, HeldLockMakesEachAppendOneWrite) {
  fs::remove_all("held");
  fs::create_directories("held");
  WriteText("held/t.txt", "old\r\n");
  CountingSysFiles calls;
  {
    OutFile out(calls);
    ASSERT_TRUE(out.OpenAppend("held/t.txt"));
    ASSERT_TRUE(out.HoldLock());
    EXPECT_TRUE(LockedElsewhere("held/t.txt"));
    const int locks = calls.locks, sizes = calls.sizes;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(out.Append("line " + std::to_string(i) + "\r\n"));
    EXPECT_EQ(calls.writes, 3);
    EXPECT_EQ(calls.locks, locks);
    EXPECT_EQ(calls.sizes, sizes);
    ASSERT_TRUE(out.Close());
    EXPECT_FALSE(LockedElsewhere("held/t.txt"));
  }
  EXPECT_EQ(ReadText("held/t.txt"), "old\r\nline 0\r\nline 1\r\nline 2\r\n");
  {
    ShortDisk disk;
    OutFile out(disk);
    ASSERT_TRUE(out.OpenAppend("held/t.txt"));
    ASSERT_TRUE(out.HoldLock());
    EXPECT_FALSE(out.Append("a line that does not fit\r\n"));
    EXPECT_NE(out.error().find("No space left on device"), std::string::npos) << out.error();
  }
  EXPECT_EQ(ReadText("held/t.txt"), "old\r\nline 0\r\nline 1\r\nline 2\r\n");

  // The same file under a second name: neither keeps the lock, both append in turn; a plain
  // writer of a held file takes the lock over instead of waiting.
  fs::create_symlink("t.txt", "held/link.txt");
  OutFile a, b, c;
  ASSERT_TRUE(a.OpenAppend("held/t.txt") && a.HoldLock());
  ASSERT_TRUE(b.OpenAppend("held/link.txt") && b.HoldLock());
  EXPECT_FALSE(a.holdsLock() || b.holdsLock());
  ASSERT_TRUE(a.Append("a\r\n") && b.Append("b\r\n") && a.Append("a\r\n"));
  ASSERT_TRUE(a.HoldLock() && a.holdsLock());
  ASSERT_TRUE(c.OpenAppend("held/link.txt") && c.Append("c\r\n"));
  EXPECT_FALSE(a.holdsLock());
  ASSERT_TRUE(a.Append("a\r\n"));
  EXPECT_EQ(ReadText("held/t.txt"), "old\r\nline 0\r\nline 1\r\nline 2\r\na\r\nb\r\na\r\nc\r\na\r\n");
}

}  // namespace
}  // namespace common
