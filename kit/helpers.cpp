/*
 * Formats dates and times after a picture and edits file names, without any shared state.
 * picture() walks its pattern in runs of one repeated letter and replaces those it knows.
 * stripExtension() finds the point through extPoint(), which ignores points in directory names.
 */
#include "kit/helpers.h"

#include <cstdio>

namespace kit {
namespace {

// The remainder keeps two digits: 2026 gives "26", an hour of 123 gives "23".
std::string two(int v, char pad) {
  char buf[8];
  std::snprintf(buf, sizeof buf, pad == '0' ? "%02d" : "%2d", v % 100);
  return buf;
}

// Replaces the picture's letter groups by the fields; other characters stay.
std::string picture(const DateTime& t, const std::string& pic) {
  std::string out;
  size_t i = 0;
  // Decides what mm means: the month until an HH has been seen, the minute from then on to the end
  // of the picture.
  bool afterHour = false;
  auto group = [&](char c) {
    size_t n = 0;
    while (i + n < pic.size() && pic[i + n] == c) ++n;
    return n;
  };
  while (i < pic.size()) {
    char c = pic[i];
    size_t n = group(c);
    // The length must match too: "ddd" is no field and is copied as it stands.
    if (c == 'D' && n == 2) {
      out += two(t.day, ' ');
    } else if (c == 'd' && n == 2) {
      out += two(t.day, '0');
    } else if ((c == 'm' || c == 'M') && n == 2) {
      out += two(afterHour ? t.minute : t.month, '0');
    } else if (c == 'y' && n == 4) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "%04d", t.year % 10000);
      out += buf;
    } else if (c == 'y' && n == 2) {
      out += two(t.year, '0');
    } else if (c == 'H' && n == 2) {
      out += two(t.hour, '0');
      afterHour = true;
    } else if (c == 's' && n == 2) {
      out += two(t.second, '0');
    } else {
      out.append(n, c);
    }
    i += n;
  }
  return out;
}

size_t namePart(const std::string& name) {
  size_t slash = name.find_last_of('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

size_t extPoint(const std::string& name) {
  size_t start = namePart(name);
  size_t dot = name.find_last_of('.');
  // In "dir.x/a" the name starts at 6 and the last point is at 3, so there is no extension.
  return (dot == std::string::npos || dot < start) ? std::string::npos : dot;
}

}  // namespace

std::string timePicture(const DateTime& t, const std::string& pic) { return picture(t, pic); }

std::string stripExtension(const std::string& name) {
  size_t dot = extPoint(name);
  return dot == std::string::npos ? name + "." : name.substr(0, dot + 1);
}

std::string addSlash(const std::string& dir) {
  // An empty name stays empty, since "/" alone would mean the root directory.
  if (dir.empty() || dir.back() == '/') return dir;
  return dir + "/";
}

}  // namespace kit
