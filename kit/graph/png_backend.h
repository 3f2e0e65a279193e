// Graphics without a display: the picture is written as numbered PNG files into a folder,
// each time the program waits for input in graphics mode and when it returns to text mode
// (a blank screen is neither written nor announced).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "kit/graph/backend.h"

namespace kit {

// Receives one line of text for the user (the program shows it on its text screen).
using NoticeSink = std::function<void(const std::string& line)>;

// Writes the canvas as a 16-colour PNG; false and a reason on failure.
bool writePng(const std::string& path, const Canvas& canvas, std::string& reason);
// Reads a PNG as RGB triples row by row (for checks); empty on failure.
std::vector<Rgb> readPngRgb(const std::string& path, int& width, int& height);

class PngBackend : public GraphBackend {
 public:
  PngBackend(std::string folder, NoticeSink notice);
  bool open(const Canvas& canvas, std::string& reason) override;
  void waiting() override { save(); }
  void close() override { save(); }
  // Path of the last file written, empty before the first.
  const std::string& lastFile() const { return last_; }

 private:
  void save();
  std::string folder_;
  NoticeSink notice_;
  const Canvas* canvas_ = nullptr;
  int next_ = 0;              // number of the next file; 0 = not yet looked up
  uint64_t savedVersion_ = 0;
  bool savedThisPicture_ = false;
  std::string last_;
};

}  // namespace kit
