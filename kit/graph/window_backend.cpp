/*
 * Shows a 16-colour canvas in an SDL window and turns the window's events into keys. open() starts
 * SDL, makes the window once and keeps a pointer to the canvas; repaint() copies the canvas
 * through the palette into frame_ and stretches that onto the window's surface. pump() is the hub:
 * it drains SDL's events into queue_, then repaints if something changed, and present(), waiting()
 * and Keys::poll() all go through it. close() just hides the window, so a later open() shows the
 * same one again.
 */
#include "kit/graph/internal/window_backend.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>


namespace kit {

WindowBackend::WindowBackend(CharToKeyByte toKeyByte, std::string title)
    : toKeyByte_(std::move(toKeyByte)), title_(std::move(title)) {}

WindowBackend::~WindowBackend() {
  if (frame_ != nullptr) SDL_FreeSurface(frame_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  if (sdlUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool WindowBackend::open(const Canvas& canvas, std::string& reason) {
  // A failed start leaves sdlUp_ false, so the next open() tries again and the destructor does not
  // shut down a subsystem that never came up.
  if (!sdlUp_) {
    // Plain window surfaces: no GPU driver is loaded for a 16-colour picture.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");  // Ctrl+C and SIGTERM are the kit's (kit/stop.h)
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
      reason = SDL_GetError();
      return false;
    }
    sdlUp_ = true;
  }
  // Just the address is kept: the canvas must stay alive while pump() or repaint() can still run.
  canvas_ = &canvas;
  if (window_ == nullptr) {
    SDL_DisplayMode mode;
    // The largest whole factor that keeps the picture within nine tenths of the desktop. For a
    // 320x200 canvas on 1920x1080: 1728 / 320 = 5 and 972 / 200 = 4, so 4 and a window of
    // 1280x800.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
      scale_ = std::max(1, std::min(mode.w * 9 / 10 / canvas.width(), mode.h * 9 / 10 / canvas.height()));
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               canvas.width() * scale_, canvas.height() * scale_,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr)
      frame_ = SDL_CreateRGBSurfaceWithFormat(0, canvas.width(), canvas.height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (frame_ == nullptr) {
      reason = SDL_GetError();
      return false;
    }
    // pump() takes printable characters from SDL_TEXTINPUT events, which SDL sends while text
    // input is on.
    SDL_StartTextInput();
  }
  SDL_ShowWindow(window_);
  SDL_RaiseWindow(window_);
  shown_ = true;
  paintSoon_ = true;  // the caller clears the canvas next; show that at once
  return true;
}

// The canvas goes into the frame surface, which is stretched by a whole factor into the middle
// of the window.
void WindowBackend::repaint() {
  if (!shown_ || canvas_ == nullptr) return;
  // Asked for anew at each paint, because SDL invalidates the old surface when the window is
  // resized.
  SDL_Surface* screen = SDL_GetWindowSurface(window_);
  if (screen == nullptr) return;
  uint32_t lut[16];
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = paletteRgb(c);
    lut[c] = 0xFF000000u | (uint32_t{rgb.r} << 16) | (uint32_t{rgb.g} << 8) | rgb.b;
  }
  const int w = canvas_->width(), h = canvas_->height();
  const std::vector<uint8_t>& px = canvas_->pixels();
  SDL_LockSurface(frame_);
  for (int y = 0; y < h; ++y) {
    // The pitch counts bytes and may exceed w * 4, so the row address is worked out in bytes. The
    // mask with 15 keeps the index inside lut.
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(frame_->pixels) + y * frame_->pitch);
    for (int x = 0; x < w; ++x) row[x] = lut[px[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] & 15];
  }
  SDL_UnlockSurface(frame_);
  // The user may have resized the window, so factor and position are worked out again. 320x200 in
  // a window of 1000x700 gives factor 3 at 20, 50. A window smaller than the canvas keeps factor 1
  // and gets negative offsets, which cut the picture at the edges.
  scale_ = std::max(1, std::min(screen->w / w, screen->h / h));
  placeX_ = (screen->w - w * scale_) / 2;
  placeY_ = (screen->h - h * scale_) / 2;
  SDL_Rect place{placeX_, placeY_, w * scale_, h * scale_};
  SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
  SDL_BlitScaled(frame_, nullptr, screen, &place);
  SDL_UpdateWindowSurface(window_);
  paintedVersion_ = canvas_->version();
  paintedAt_ = SDL_GetTicks();
  paintSoon_ = false;
}

void WindowBackend::pump() {
  if (!sdlUp_) return;
  SDL_Event e;
  bool expose = false;
  while (SDL_PollEvent(&e) != 0) {
    Key k;
    // Plain letters are refused here and arrive as text events; taking both would deliver them
    // twice.
    if (e.type == SDL_KEYDOWN && keyFromSdlKeyDown(e.key.keysym.sym, e.key.keysym.mod, k)) {
      queue_.push_back(k);
    } else if (e.type == SDL_TEXTINPUT && keyFromSdlText(e.text.text, static_cast<uint16_t>(SDL_GetModState()), toKeyByte_, k)) {
      queue_.push_back(k);
    } else if (e.type == SDL_QUIT ||
               (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      queue_.push_back(charKey(chr::Esc));  // closing the window backs out like Esc
    } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                             e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      expose = true;
    }
  }
  // A changing picture is shown at most about 50 times a second.
  if (expose || paintSoon_ || (canvas_ != nullptr && canvas_->version() != paintedVersion_ && SDL_GetTicks() - paintedAt_ >= 20))
    repaint();
}

void WindowBackend::present() { pump(); }

// Paints any change left over by the time limit in pump(), so the finished picture is visible
// while the program waits.
void WindowBackend::waiting() {
  pump();
  if (canvas_ != nullptr && canvas_->version() != paintedVersion_) repaint();
}

void WindowBackend::close() {
  if (window_ != nullptr) SDL_HideWindow(window_);
  shown_ = false;
}

bool WindowBackend::Keys::poll(Key& out) {
  w_.pump();
  if (w_.queue_.empty()) return false;
  out = w_.queue_.front();
  w_.queue_.pop_front();
  return true;
}

// Reads back the top left pixel of the enlarged canvas point: with factor 3 and placeX_ 20, x = 10
// is column 50. The result is -1 when the window is hidden, the point lies outside it or the
// colour is not in the palette.
int WindowBackend::shownColour(int x, int y) {
  SDL_Surface* screen = shown_ ? SDL_GetWindowSurface(window_) : nullptr;
  const int sx = placeX_ + x * scale_, sy = placeY_ + y * scale_;
  if (screen == nullptr || sx < 0 || sy < 0 || sx >= screen->w || sy >= screen->h) return -1;
  SDL_LockSurface(screen);
  const uint8_t* p = static_cast<const uint8_t*>(screen->pixels) + sy * screen->pitch + sx * screen->format->BytesPerPixel;
  uint32_t v = 0;
  std::memcpy(&v, p, std::min<size_t>(sizeof v, screen->format->BytesPerPixel));
  SDL_UnlockSurface(screen);
  uint8_t r = 0, g = 0, b = 0;
  SDL_GetRGB(v, screen->format, &r, &g, &b);
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = paletteRgb(c);
    if (rgb.r == r && rgb.g == g && rgb.b == b) return c;
  }
  return -1;
}

}  // namespace kit
