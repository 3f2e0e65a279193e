// Graphics without a display: the picture is written as numbered PNG files into a folder,
// each time the program waits for input in graphics mode and when it returns to text mode
// (a blank screen is neither written nor announced).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/filewriter.h"
#include "kit/graph/backend.h"
#include "kit/graph/canvas.h"
#include "kit/graph/font.h"

namespace kit {

// Receives one line of text for the user (the program shows it on its text screen).
using NoticeSink = std::function<void(const std::string& line)>;

// The canvas as a 16-colour PNG image; empty and a reason on failure.
std::string encodePng(const Canvas& canvas, std::string& reason);
// The canvas with the caption in a strip below it (rows of 8x8 glyphs, light grey on black
// under a dark grey rule; each legend entry a short line in its colour and its label); the
// canvas as it is when the caption is empty.
Canvas withCaption(const Canvas& canvas, const Caption& caption, Font& font);
// Reads a PNG as RGB triples row by row (for checks); empty on failure.
std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height);

class PngBackend : public GraphBackend {
 public:
  PngBackend(std::string folder, NoticeSink notice, FileWriter writer);
  bool open(const Canvas& canvas, std::string& reason) override;
  void waiting() override { save(); }
  void close() override { save(); }
  void setCaption(const Caption& caption, Font& font) override {
    caption_ = caption;
    font_ = &font;
  }
  // Said after a picture was just written: which key goes on.
  void continueHint(const std::string& hint) override;
  // Path of the last file written, empty before the first.
  const std::string& lastFile() const { return last_; }
  bool savesPictures() const override { return true; }
  std::string lastPicture() const override { return last_; }

 private:
  void save();
  std::string folder_;
  NoticeSink notice_;
  FileWriter writer_;
  const Canvas* canvas_ = nullptr;
  int next_ = 0;              // number of the next file; 0 = not yet looked up
  uint64_t savedVersion_ = 0;
  bool savedThisPicture_ = false;
  bool justSaved_ = false;  // the last waiting() wrote a file
  std::string last_;
  Caption caption_;
  Font* font_ = nullptr;
};

}  // namespace kit
