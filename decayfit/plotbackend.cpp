/*
 * Wraps a graphics backend so that waiting() and close() reach it only when the canvas holds at
 * least one non-zero pixel. open() keeps a pointer to the canvas, and the pixels are scanned
 * afresh at each of those two calls, so the decision follows what is on screen at that moment. The
 * other calls pass straight through.
 */
#include "decayfit/plotbackend.h"

#include <algorithm>

namespace decayfit {

namespace {

class BlankFilter : public kit::GraphBackend {
 public:
  explicit BlankFilter(std::unique_ptr<kit::GraphBackend> inner) : inner_(std::move(inner)) {}
  bool open(const kit::Canvas& canvas, std::string& reason) override {
    // Only the address is kept, so the canvas must outlive later calls to the filter.
    canvas_ = &canvas;
    return inner_->open(canvas, reason);
  }
  void present() override { inner_->present(); }
  void waiting() override {
    if (!Blank()) inner_->waiting();
  }
  void close() override {
    if (!Blank()) inner_->close();
  }
  kit::KeySource& keys() override { return inner_->keys(); }

 private:
  bool Blank() const {
    // Before open() there is no canvas, which counts as blank.
    if (canvas_ == nullptr) return true;
    const auto& px = canvas_->pixels();
    return std::all_of(px.begin(), px.end(), [](uint8_t c) { return c == 0; });
  }
  std::unique_ptr<kit::GraphBackend> inner_;
  const kit::Canvas* canvas_ = nullptr;
};

}  // namespace

bool WritesPictureFiles(const kit::GraphSettings& settings) {
  return settings.backend == "png" || (settings.backend == "auto" && !kit::displayPresent());
}

std::unique_ptr<kit::GraphBackend> SkipBlankPictures(std::unique_ptr<kit::GraphBackend> inner) {
  return std::make_unique<BlankFilter>(std::move(inner));
}

}  // namespace decayfit
