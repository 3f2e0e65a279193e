// How the kit's files reach the disk. The kit writes no files itself: the program passes the
// writer of its file seam (saved pictures, screen snapshots).
//
//   kit::FileWriter w = [](const std::string& path, std::string_view bytes, std::string* reason) {
//     return common::WriteFileWhole(path, bytes, reason);
//   };
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace kit {

// Stores a finished file whole or not at all (never through a link or over what is not a regular
// file); false and a reason on failure.
using FileWriter = std::function<bool(const std::string& path, std::string_view bytes, std::string* reason)>;

}  // namespace kit
