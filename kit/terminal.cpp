/*
 * Shows a character screen through curses, but reads keys straight from standard input and has
 * TermDecoder turn the bytes into keys. Terminal::open() sets up locale, modes and colour pairs,
 * or returns null. After that drawCells() fills the curses window, and present() sends it out with
 * the cursor where setCursor() noted it. poll() hands out queued keys one at a time. suspend() and
 * resume() bracket a time when another program has the terminal, and takeResize() acts on the note
 * the SIGWINCH handler leaves.
 */
#include "kit/internal/terminal.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "kit/internal/colors.h"
#include "kit/cp437.h"
#include "kit/termkeys.h"

namespace kit {

namespace {
volatile sig_atomic_t gResized = 0;
void onWinch(int) { gResized = 1; }
}  // namespace

struct Terminal::Impl {
  FILE* out = stdout;  // where the screen goes
  int escDelay = 25;
  bool utf8 = true;
  int colors = 8;
  bool fullPairs = false;  // one pair per attribute (16 colours and enough pairs)
  bool suspended = false;
  bool tooSmall = false;
  TermDecoder decoder;
  std::deque<Key> keys;
  int curRow = 1, curCol = 1;
  bool curVisible = true;

  // Pair 0 is the curses default, so numbers start at 1. They must match the init_pair() loops in
  // open(): attribute 0x0E is pair 15 with full pairs; with 8 colours it maps to 3 on 0 in bold,
  // so pair 4.
  short pairFor(uint8_t attr, bool& bold) {
    TermColor c = mapAttr(attr, fullPairs ? 16 : 8);
    bold = c.bold;
    if (fullPairs) return static_cast<short>(1 + attr);
    return static_cast<short>(1 + c.fg + 8 * c.bg);
  }

  // waitMs covers the wait for the first byte only. Later rounds wait escDelay while a sequence is
  // unfinished, else take just what is already there.
  void readBytes(int waitMs) {
    char buf[256];
    struct pollfd p{0, POLLIN, 0};
    while (::poll(&p, 1, waitMs) > 0 && (p.revents & POLLIN)) {
      ssize_t n = ::read(0, buf, sizeof buf);
      if (n <= 0) break;
      for (Key k : decoder.feed(std::string_view(buf, static_cast<size_t>(n)))) keys.push_back(k);
      waitMs = decoder.pending() ? escDelay : 0;
    }
    // Nothing followed in time, so a lone ESC becomes the Esc key here and no bytes stay pending
    // for the next call.
    if (decoder.pending())
      for (Key k : decoder.expire()) keys.push_back(k);
  }

  void checkSize() {
    tooSmall = LINES < kRows || COLS < kCols;
  }
};

std::unique_ptr<Terminal> Terminal::open(int escDelayMs) {
  if (!isatty(0)) return nullptr;
  // With standard output sent elsewhere the screen goes to the controlling terminal.
  FILE* out = stdout;
  if (!isatty(1)) {
    out = std::fopen("/dev/tty", "w");
    if (out == nullptr) return nullptr;
  }
  // The locale must be set before nl_langinfo() and newterm(), which both depend on it.
  std::setlocale(LC_ALL, "");
  struct sigaction sa{};
  sa.sa_handler = onWinch;
  sigaction(SIGWINCH, &sa, nullptr);
  auto impl = std::make_unique<Impl>();
  impl->escDelay = escDelayMs;
  impl->utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  impl->out = out;
  if (newterm(nullptr, out, stdin) == nullptr) {
    if (out != stdout) std::fclose(out);
    return nullptr;
  }
  // In raw mode Ctrl+C raises no SIGINT but arrives as byte 3.
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  set_escdelay(escDelayMs);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  if (has_colors()) {
    start_color();
    impl->colors = COLORS;
    // Pairs 1 to 256 are used besides pair 0, hence more than 256.
    impl->fullPairs = COLORS >= 16 && COLOR_PAIRS > 256;
    if (impl->fullPairs) {
      for (int a = 0; a < 256; ++a) {
        TermColor c = mapAttr(static_cast<uint8_t>(a), COLORS);
        init_pair(static_cast<short>(1 + a), static_cast<short>(c.fg), static_cast<short>(c.bg));
      }
    } else {
      for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) init_pair(static_cast<short>(1 + fg + 8 * bg), static_cast<short>(fg), static_cast<short>(bg));
    }
  }
  impl->checkSize();
  clear();
  return std::unique_ptr<Terminal>(new Terminal(std::move(impl)));
}

Terminal::Terminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Terminal::~Terminal() {
  // When suspended, endwin() has already run. Otherwise it must come before the fclose() below, as
  // it still writes to out.
  if (!impl_->suspended) {
    curs_set(1);
    endwin();
  }
  if (impl_->out != stdout) std::fclose(impl_->out);
}

// Rows and columns count from 1, curses from 0. Cells beyond the right or bottom edge are dropped.
void Terminal::drawCells(int row, int col, const Cell* cells, int count) {
  if (row > LINES) return;
  for (int i = 0; i < count; ++i) {
    int c = col + i;
    if (c > COLS) break;
    bool bold = false;
    short pair = impl_->pairFor(cells[i].attr, bold);
    attr_t a = bold ? A_BOLD : A_NORMAL;
    wchar_t wc[2] = {0, 0};
    char32_t ch = cells[i].ch;
    // A zero would end the string given to setcchar(), so a blank is drawn.
    if (ch == 0) ch = U' ';
    wc[0] = impl_->utf8 ? static_cast<wchar_t>(ch) : static_cast<wchar_t>(asciiFallback(ch));
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvadd_wch(row - 1, c - 1, &cc);
  }
}

void Terminal::setCursor(int row, int col, bool visible) {
  impl_->curRow = row;
  impl_->curCol = col;
  impl_->curVisible = visible;
  curs_set(visible ? 1 : 0);
}

void Terminal::bell() { beep(); }

void Terminal::present() {
  if (impl_->tooSmall) {
    std::string msg = "terminal " + std::to_string(COLS) + "x" + std::to_string(LINES) + ", needs 80x25";
    attr_t a = A_REVERSE;
    mvaddnstr(LINES - 1, 0, msg.c_str(), COLS);
    clrtoeol();
    mvchgat(LINES - 1, 0, std::min<int>(static_cast<int>(msg.size()), COLS), a, 0, nullptr);
  }
  // Drawing moves the curses cursor, so it is put back last.
  if (impl_->curRow <= LINES && impl_->curCol <= COLS) move(impl_->curRow - 1, impl_->curCol - 1);
  refresh();
}

bool Terminal::poll(Key& out) {
  // Input is left alone while suspended, so the other program gets its keys.
  if (impl_->suspended) return false;
  if (impl_->keys.empty()) impl_->readBytes(0);
  if (impl_->keys.empty()) return false;
  out = impl_->keys.front();
  impl_->keys.pop_front();
  return true;
}

void Terminal::suspend() {
  // A second call must not save the modes again, since resume() restores what def_prog_mode()
  // stored.
  if (impl_->suspended) return;
  def_prog_mode();
  curs_set(1);
  endwin();
  impl_->suspended = true;
}

void Terminal::resume(Screen& screen) {
  if (!impl_->suspended) return;
  reset_prog_mode();
  impl_->suspended = false;
  clear();
  screen.invalidate();
  screen.flush();
}

bool Terminal::utf8() const { return impl_->utf8; }
int Terminal::colors() const { return impl_->colors; }

bool Terminal::takeResize() {
  if (!gResized) return false;
  // Cleared before the size is read: a signal coming in between sets it again for the next call.
  gResized = 0;
  struct winsize ws{};
  if (ioctl(fileno(impl_->out), TIOCGWINSZ, &ws) == 0) resizeterm(ws.ws_row, ws.ws_col);
  impl_->checkSize();
  // The window is now empty, so on true the caller has to draw everything again.
  clear();
  return true;
}

}  // namespace kit
