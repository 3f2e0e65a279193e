// Where the picture of the graphics mode goes: a window, PNG files, or nowhere (tests).
#pragma once
#include <string>
#include <vector>

#include "kit/graph/canvas.h"
#include "kit/keycode.h"

namespace kit {

class Font;

// Text under a picture that is saved (the screen itself shows only the picture): lines, then a
// legend of the colours with what each shows.
struct Caption {
  struct Swatch {
    int colour = 15;
    std::string label;
    bool dotted = false;
  };
  std::vector<std::string> lines;
  std::vector<Swatch> legend;
  bool empty() const { return lines.empty() && legend.empty(); }
};

class GraphBackend {
 public:
  virtual ~GraphBackend() = default;
  // Entering graphics mode. The canvas outlives the backend's use of it. False and a reason on failure.
  virtual bool open(const Canvas& canvas, std::string& reason) = 0;
  // The picture may have changed; a viewer shows it (called often, must be cheap).
  virtual void present() {}
  // The program is about to wait for input in graphics mode.
  virtual void waiting() {}
  // Back to text mode.
  virtual void close() {}
  // Keys typed into the backend's window; none by default.
  virtual KeySource& keys();
  // The caption of the pictures saved from now on, in font's glyphs (both outlive the backend's
  // use of them); shown pictures have none.
  virtual void setCaption(const Caption& /*caption*/, Font& /*font*/) {}
  // After waiting(): the key that goes on, for a user who sees only saved pictures.
  virtual void continueHint(const std::string& /*hint*/) {}
  // Pictures are saved as files, not shown: the user sees a picture only once it is written.
  virtual bool savesPictures() const { return false; }
  // Path of the last picture written, empty before the first (or when none are written).
  virtual std::string lastPicture() const { return {}; }
};

// A KeySource that never has a key.
class NoKeys : public KeySource {
 public:
  bool poll(Key&) override { return false; }
};

// Draws into memory only. Counts what the program asked of it, so tests can check the mode changes.
class HeadlessBackend : public GraphBackend {
 public:
  explicit HeadlessBackend(std::string failWith = {}) : failWith_(std::move(failWith)) {}
  bool open(const Canvas&, std::string& reason) override;
  void waiting() override { ++waits; }
  void close() override { ++closes; }
  int opens = 0, waits = 0, closes = 0;

 private:
  std::string failWith_;
};

}  // namespace kit
