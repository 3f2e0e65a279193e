// File selection: a pick list of the files that match a mask ("dir/*.DEC", matched without
// regard to case) and of the subdirectories, in several columns; choosing a subdirectory lists
// it instead. Directories come first, shown with a trailing "/", then the files, each sorted.
#pragma once
#include <string>

#include "kit/keyboard.h"
#include "kit/picklist.h"
#include "kit/screen.h"

namespace kit {

enum class FileSelStatus { Chosen, Cancelled, Error };

struct FileSelResult {
  FileSelStatus status = FileSelStatus::Error;
  std::string path;  // the chosen file with its directory prefix ("dir/name.dec")
};

struct FileSelLayout {
  Rect outer{3, 4, 80, 25};
  int columns = 4;
  ColorSet colors{};
  std::string header;  // empty: the mask is shown
};

// Error: the directory cannot be read, or the list cannot be shown. Esc: Cancelled.
FileSelResult selectFile(Screen& s, Keyboard& k, const std::string& mask, const FileSelLayout& layout = {});

// Case-insensitive match of a name against a pattern with * and ?.
bool wildcardMatch(std::string_view pattern, std::string_view name);

}  // namespace kit
