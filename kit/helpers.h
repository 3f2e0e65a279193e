// Small helpers: date and time pictures, hexadecimal, file names ("/" separates directories).
#pragma once
#include <cstdint>
#include <string>

#include "kit/clock.h"

namespace kit {

// Pictures: DD day (right-aligned in two characters, a leading blank), mm month (two digits),
// yyyy year, yy two-digit year; HH hour, MM or mm after HH: minutes, ss seconds (two digits each).
// "DD/mm/yyyy" -> " 2/01/2026", "HH:mm:ss" -> "09:07:00".
std::string datePicture(const DateTime& t, const std::string& picture);
std::string timePicture(const DateTime& t, const std::string& picture);

std::string hexByte(uint8_t b);  // two upper-case digits: "0F"
std::string hexWord(uint16_t w); // four

// File names. The extension is what follows the last "." of the name part.
std::string forceExtension(const std::string& name, const std::string& ext);    // replace or add: "a.dec","upd" -> "a.upd"
std::string defaultExtension(const std::string& name, const std::string& ext);  // add only when there is none
std::string stripExtension(const std::string& name);  // "a.dec" -> "a." (the point stays)
std::string justPathName(const std::string& name);    // "dir/sub/a.dec" -> "dir/sub"
std::string justFileName(const std::string& name);    // -> "a.dec"
std::string justExtension(const std::string& name);   // -> "dec"
std::string addSlash(const std::string& dir);         // "dir" -> "dir/" ("" stays "")

}  // namespace kit
