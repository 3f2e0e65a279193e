// Graphics in an SDL window: shows the canvas at an integer scale, repaints when uncovered,
// hides in text mode, and delivers the keys typed into it.
#pragma once
#include <deque>
#include <string>

#include "kit/graph/backend.h"
#include "kit/graph/sdl_keys.h"

struct SDL_Window;
struct SDL_Surface;

namespace kit {

class WindowBackend : public GraphBackend {
 public:
  // toKeyByte maps typed characters to key bytes (the text kit's code page); ASCII when empty.
  explicit WindowBackend(CharToKeyByte toKeyByte = {}, std::string title = "Grafik");
  ~WindowBackend() override;
  bool open(const Canvas& canvas, std::string& reason) override;
  void present() override;
  void waiting() override;
  void close() override;
  KeySource& keys() override { return keys_; }
  int scale() const { return scale_; }
  bool shown() const { return shown_; }
  // Colour index of the window's pixel at canvas position (x, y), -1 when unknown (for checks).
  int shownColour(int x, int y);

 private:
  class Keys : public KeySource {
   public:
    explicit Keys(WindowBackend& w) : w_(w) {}
    bool poll(Key& out) override;

   private:
    WindowBackend& w_;
  };
  void pump();  // reads SDL events: keys into the queue, repaint on expose
  void repaint();

  CharToKeyByte toKeyByte_;
  std::string title_;
  Keys keys_{*this};
  std::deque<Key> queue_;
  const Canvas* canvas_ = nullptr;
  bool sdlUp_ = false;
  bool shown_ = false;
  bool paintSoon_ = false;
  int scale_ = 1;
  uint64_t paintedVersion_ = ~0ULL;
  uint32_t paintedAt_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Surface* frame_ = nullptr;  // the canvas in window colours
  int placeX_ = 0, placeY_ = 0;    // window position of the canvas' top-left corner
};

}  // namespace kit
