// Small helpers: time pictures and file names.
#pragma once
#include <cstdint>
#include <string>

#include "kit/clock.h"

namespace kit {

// Pictures: DD day (right-aligned in two characters, a leading blank), dd or mm two digits of
// day or month, yyyy year, yy two-digit year; HH hour, MM or mm after HH: minutes, ss seconds
// (two digits each). "HH:mm:ss" -> "09:07:00", "DD/mm/yyyy" -> " 2/01/2026".
std::string timePicture(const DateTime& t, const std::string& picture);

// File names. The extension is what follows the last "." of the name part ("/" separates
// directories); common::WithExtension replaces one.
std::string stripExtension(const std::string& name);  // "a.dec" -> "a." (the point stays)
std::string addSlash(const std::string& dir);         // "dir" -> "dir/" ("" stays "")

}  // namespace kit
