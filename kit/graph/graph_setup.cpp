/*
 * Turns the settings into a graphics backend while putting off the costly part until graphics mode
 * is first entered. makeGraphBackend returns at once; LoadedWindow fetches the plugin only in
 * open(), and AutoBackend settles on window or PNG files in its own first open(). Until then
 * present(), waiting() and close() do nothing in either class.
 */
#include "kit/graph/graph_setup.h"

#include <cstdlib>

#include "kit/graph/internal/graphlibs.h"
#include "kit/settings.h"

namespace kit {

namespace {

// The window of the graphics plugin, made when graphics mode is first entered; its keys are
// passed on from then on.
class LoadedWindow : public GraphBackend {
 public:
  explicit LoadedWindow(CharToKeyByte toKeyByte) : toKeyByte_(std::move(toKeyByte)) {}
  bool open(const Canvas& canvas, std::string& reason) override {
    // The window object is made once and reused on each later entry, even if its open() failed; a
    // failed plugin load leaves window_ null, so the next entry asks again.
    if (!window_) {
      GraphLibs* libs = loadGraphLibs(reason);
      if (libs == nullptr) return false;
      window_ = libs->makeWindow(toKeyByte_, "Grafik");
    }
    return window_->open(canvas, reason);
  }
  void present() override {
    if (window_) window_->present();
  }
  void waiting() override {
    if (window_) window_->waiting();
  }
  void close() override {
    if (window_) window_->close();
  }
  KeySource& keys() override { return keys_; }

 private:
  class Keys : public KeySource {
   public:
    explicit Keys(LoadedWindow& w) : w_(w) {}
    // Looks window_ up at each poll, so a reference taken from keys() before the window exists is
    // valid and simply reports no key until then.
    bool poll(Key& out) override { return w_.window_ && w_.window_->keys().poll(out); }

   private:
    LoadedWindow& w_;
  };
  CharToKeyByte toKeyByte_;
  std::unique_ptr<GraphBackend> window_;
  Keys keys_{*this};
};

// Window when one opens, otherwise PNG files; decided at the first start of graphics mode.
class AutoBackend : public GraphBackend {
 public:
  AutoBackend(std::string folder, NoticeSink notice, FileWriter writer, CharToKeyByte toKeyByte)
      : window_(std::move(toKeyByte)), png_(std::move(folder), std::move(notice), std::move(writer)) {}
  bool open(const Canvas& canvas, std::string& reason) override {
    // The choice is made once. Without a display the && stops before window_.open(), so the plugin
    // is not loaded for a window. A first window failure drops its reason and falls back to PNG,
    // but once the window is current, a later failure is returned to the caller.
    if (current_ == nullptr) {
      std::string ignored;
      if (displayPresent() && window_.open(canvas, ignored)) {
        current_ = &window_;
        return true;
      }
      current_ = &png_;
    }
    return current_->open(canvas, reason);
  }
  void present() override {
    if (current_ != nullptr) current_->present();
  }
  void waiting() override {
    if (current_ != nullptr) current_->waiting();
  }
  void close() override {
    if (current_ != nullptr) current_->close();
  }
  KeySource& keys() override { return current_ != nullptr ? current_->keys() : GraphBackend::keys(); }
  // Goes to png_ even before a choice is made, so a caption set early is not lost if PNG files are
  // chosen.
  void setCaption(const Caption& caption, Font& font) override { png_.setCaption(caption, font); }
  void continueHint(const std::string& hint) override {
    if (current_ != nullptr) current_->continueHint(hint);
  }

 private:
  LoadedWindow window_;
  PngBackend png_;
  GraphBackend* current_ = nullptr;
};

}  // namespace

// A variable that is set but empty counts as absent.
bool displayPresent() {
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* s = std::getenv(v);
    if (s != nullptr && *s != '\0') return true;
  }
  return false;
}

// Writes width and height only when both sides are valid, so the caller's values survive a bad
// text. "800x600" splits at index 3 into 800 and 600; "640x" fails because nothing follows the x.
bool parseCanvasSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find_first_of("xX");
  if (x == std::string::npos || x == 0 || x + 1 >= text.size()) return false;
  auto number = [](const std::string& s, int& out) {
    // At most five digits keeps std::stoi within int (99999 at most) before the range check; a
    // sign fails the digit test.
    if (s.empty() || s.size() > 5 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(s);
    return out >= 16 && out <= 8192;
  };
  int w = 0, h = 0;
  if (!number(text.substr(0, x), w) || !number(text.substr(x + 1), h)) return false;
  width = w;
  height = h;
  return true;
}

GraphSettings readGraphSettings() {
  GraphSettings s;
  const std::string b = setting("GRAPHICS", "auto");
  if (b == "window" || b == "png" || b == "headless") s.backend = b;
  s.plotDir = setting("PLOT_DIR", "plots");
  // The result can be ignored: on failure the config keeps its 640 and 480.
  parseCanvasSize(setting("CANVAS"), s.config.width, s.config.height);
  s.config.fontFile = setting("FONT", kDefaultFontFile);
  const std::string snd = setting("SOUND", "on");
  s.sound = !(snd == "off" || snd == "0" || snd == "no" || snd == "aus");
  return s;
}

std::unique_ptr<GraphBackend> makeGraphBackend(const GraphSettings& settings, NoticeSink notice, FileWriter writer,
                                               CharToKeyByte toKeyByte) {
  if (settings.backend == "headless") return std::make_unique<HeadlessBackend>();
  if (settings.backend == "png")
    return std::make_unique<PngBackend>(settings.plotDir, std::move(notice), std::move(writer));
  if (settings.backend == "window") return std::make_unique<LoadedWindow>(std::move(toKeyByte));
  // Reached for "auto" and also for any name not matched above.
  return std::make_unique<AutoBackend>(settings.plotDir, std::move(notice), std::move(writer), std::move(toKeyByte));
}

}  // namespace kit
