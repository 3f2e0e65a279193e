/*
 * Keeps the unread rest of interrupted batch files, one slot of held_ per level. Save writes the
 * text to the scratch file, looks for a name nobody else holds, replaces that file and keeps the
 * descriptor of the new one as the level's lock. Drop and Remove end the hold, and closing the
 * descriptor releases the lock.
 */
#include "acquire/app/resume.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace acquire {

namespace {
// Compares device and inode, as a rename can put another file under the name while fd stays on the
// old one. lstat makes a link count as itself, not as its target.
bool SameFile(int fd, const std::string& name) {
  struct stat mine {}, there {};
  return ::fstat(fd, &mine) == 0 && ::lstat(name.c_str(), &there) == 0 && mine.st_dev == there.st_dev &&
         mine.st_ino == there.st_ino;
}
}  // namespace

std::string RstName(const std::string& name) {
  // Folders go first, so a dot in them does not count: "a.b/run" gives "run.rst", "run.v2.bat"
  // gives "run.v2.rst".
  const size_t slash = name.find_last_of('/');
  const std::string own = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = own.find_last_of('.');
  return (dot == std::string::npos ? own : own.substr(0, dot)) + ".rst";
}

RestFiles::~RestFiles() {
  for (Held& h : held_)
    if (h.fd >= 0) fs_.Close(h.fd);
}

// Takes the lock of the file now at name (created empty when there is none; a link there is
// removed, never followed), so that no other run writes it meanwhile.
RestFiles::Claim RestFiles::ClaimName(const std::string& name, int& fd, bool& created, std::string* why) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    created = false;
    fd = fs_.Open(name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0);
    if (fd < 0 && errno == ENOENT) {
      // O_EXCL shows whether another run created the file since the first open; then the next
      // round opens that one.
      fd = fs_.Open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
      if (fd < 0 && errno == EEXIST) continue;
      created = fd >= 0;
    } else if (fd < 0 && errno == ELOOP) {
      if (fs_.Unlink(name.c_str()) == 0 || errno == ENOENT) continue;
    }
    if (fd < 0) {
      *why = name + (errno == EISDIR ? std::string(": not a regular file") : ": open: " + std::string(std::strerror(errno)));
      return Claim::failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      fs_.Close(fd);
      *why = name + ": not a regular file";
      return Claim::failed;
    }
    if (fs_.Flock(fd, LOCK_EX | LOCK_NB) != 0) {
      // Kept because Close may change errno. The lock belongs to the open file, so another level
      // of this same program is found in use too.
      const int err = errno;
      fs_.Close(fd);
      if (err == EWOULDBLOCK) return Claim::inUse;
      *why = name + ": lock: " + std::strerror(err);
      return Claim::failed;
    }
    if (SameFile(fd, name)) return Claim::ok;
    fs_.Close(fd);  // replaced while it was being locked: once more
  }
  *why = name + ": wird ständig ersetzt";
  return Claim::failed;
}

std::string RestFiles::Save(int level, const std::string& file, std::string_view resumeLine, std::string_view rest,
                            const std::vector<std::string>& taken, std::string* why) {
  std::string text(resumeLine);
  text += "\r\n";
  text += rest;
  if (!common::ReplaceFileAtomic(kScratchName, text, why, fs_)) return {};
  Held& h = At(level);
  const std::string own = RstName(file);
  const std::string base = own.substr(0, own.size() - 4);
  // The first round tries the plain name, the others a number: for level 3 "run.rst", "run_3.rst",
  // "run_4.rst" up to "run_102.rst".
  for (int n = level - 1; n < level + 100; ++n) {
    const std::string name = n < level ? own : base + "_" + std::to_string(n) + ".rst";
    if (std::find(taken.begin(), taken.end(), name) != taken.end()) continue;
    int old = -1;
    bool created = false;
    // Claiming it again would meet the level's own lock and wrongly report it in use.
    const bool mine = h.fd >= 0 && h.name == name;  // the level's own rest file again: locked already
    if (!mine) {
      const Claim c = ClaimName(name, old, created, why);
      if (c == Claim::inUse) continue;
      if (c == Claim::failed) return {};
    }
    int fd = -1;
    const bool ok = common::ReplaceFileAtomic(name, text, why, fs_, &fd);
    if (!ok && created) fs_.Unlink(name.c_str());  // the empty file that held the name
    // Held until the replacement is done, so no other run takes the name in between.
    if (old >= 0) fs_.Close(old);
    if (!ok) return {};
    // A level holding "run_3.rst" beside another's file may save "run_3.bat" next; the mark stays,
    // and Drop still removes the file.
    const bool beside = name != own || (mine && h.beside);
    if (mine) fs_.Close(h.fd);
    else Drop(level);
    h = {fd, name, beside};
    return name;
  }
  *why = own + " und die Namen daneben sind in Gebrauch";
  return {};
}

void RestFiles::Drop(int level) {
  Held& h = At(level);
  if (h.fd < 0) return;
  // Only while the name still leads to the held file; one put there since stays. Unlinked before
  // the lock goes, so no other run can claim it first.
  if (h.beside && SameFile(h.fd, h.name)) fs_.Unlink(h.name.c_str());
  fs_.Close(h.fd);
  h = {};
}

bool RestFiles::Remove(int level, const std::string& name) {
  const bool removed = fs_.Unlink(name.c_str()) == 0;
  Held& h = At(level);
  // The hold ends even when the file could not be deleted.
  if (h.fd >= 0) {
    fs_.Close(h.fd);
    h = {};
  }
  return removed;
}

}  // namespace acquire
