/*
 * Loads its face lazily and caches each glyph it is asked for, blanks included, so a missing font
 * costs only one failed attempt.
 */
#include "kit/graph/font.h"

#include "kit/graph/internal/graphlibs.h"

namespace kit {

Font::Font(std::string file) : file_(std::move(file)) {}
Font::~Font() = default;

bool Font::load() {
  if (tried_) return face_ != nullptr;
  tried_ = true;
  GraphLibs* libs = loadGraphLibs(error_);
  if (libs != nullptr) face_ = libs->openFont(file_, error_);
  return face_ != nullptr;
}

const Font::Glyph& Font::glyph(char32_t c) {
  auto it = cache_.find(c);
  if (it != cache_.end()) return it->second;
  Glyph g{};
  if (load() && !face_->render(c, g)) g = Glyph{};
  // Map nodes never move, so a returned reference survives later calls.
  return cache_.emplace(c, g).first->second;
}

}  // namespace kit
