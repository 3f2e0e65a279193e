// Fuzz target for multifit's load-and-fit pipeline on a small class: the first bytes choose the
// fit steps, the number of classes and the window, the rest is the decay file. The classes are
// loaded as --batch loads them (the window by numbers, then the next-class shortcut) and fitted
// by the kinetic fits. No number written may be Inf or NaN (the texts with the file's gas names
// aside), and every load ends.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include "multifit/core/files.h"
#include "multifit/fit/globalfit.h"
#include "multifit/core/loadclass.h"

namespace {

int MemFile() {
  static int fd = memfd_create("fuzz.dec", 0);
  return fd;
}

// Every line of the texts that holds no name from the file: no Inf, no NaN.
void CheckNumbers(const std::string& text) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + at, end - at);
    if (line.find("maxKonz ") == std::string_view::npos &&
        (line.find("Inf") != std::string_view::npos || line.find("NaN") != std::string_view::npos)) {
      std::fprintf(stderr, "written: %.*s\n", static_cast<int>(line.size()), line.data());
      __builtin_trap();
    }
    at = end + 1;
  }
}

struct Io : multifit::FitIo {
  std::string text;
  void Screen(std::string_view t) override { text += t; }
  void Dump(std::string_view t) override { text += t; }
  void ShowAndLog(std::string_view t) override { text += t; }
  void Was(std::string_view t) override { text += t; }
  void Wahn3(std::string_view) override {}
  void PressEsc(std::string_view m) override { text += m; }
  void CloseDump() override {}
  void ReopenDump() override {}
  std::string TimeOfDay() override { return "09:07:00"; }
  fitcore::FitHooks* Hooks() override { return nullptr; }
};

struct Ask : multifit::LoadDialog {
  Ask(Io& io, std::string file, const multifit::SelectionWindow& w) : io_(io), file_(std::move(file)), w_(w) {}
  bool AskYesNo(std::string_view q, bool) override { return q == multifit::kNextClassQuestion; }
  std::string EditLine(std::string_view, std::string_view) override { return file_; }
  float ReadReal(std::string_view prompt, float) override {
    if (prompt == "pLow ") return w_.pLow;
    if (prompt == "pHigh") return w_.pHigh;
    if (prompt == "Tlow ") return w_.Tlow;
    return w_.Thigh;
  }
  int16_t ReadMr(std::string_view, int16_t def) override { return def; }
  void Write(std::string_view t) override { io_.text += t; }
  void ShowAndLog(std::string_view t) override { io_.text += t; }
  void Dump(std::string_view t) override { io_.text += t; }
  bool KeyWaiting() override { return false; }
  void DiscardKeys() override {}
  void PtEnvUnreadable(const std::string&) override {}
  [[noreturn]] void Fatal(const std::string&, const std::string&) override { __builtin_trap(); }

 private:
  Io& io_;
  std::string file_;
  multifit::SelectionWindow w_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHead = 2 + 16;
  if (size < kHead) return 0;
  const int fd = MemFile();
  if (fd < 0 || ftruncate(fd, 0) != 0) return 0;
  if (pwrite(fd, data + kHead, size - kHead, 0) != static_cast<ssize_t>(size - kHead)) return 0;
  // Byte 0: three steps of two bits (none, eFit, kFit, ug fit); byte 1: classes 1..4 and, with
  // bit 7, the window from bytes 2..17 (four floats), else one that takes every decay with p > 0.
  multifit::SelectionWindow w{0, 3.4e38f, -3.4e38f, 3.4e38f};
  if ((data[1] & 0x80) != 0) std::memcpy(&w, data + 2, sizeof w);
  const int classes = 1 + (data[1] & 3);

  Io io;
  multifit::CurveMemory mem;
  common::DecReader dec([](common::DecMsg, std::string_view line) {  // they quote the file
    if (line.empty()) __builtin_trap();
  });
  std::string name = "/proc/self/fd/" + std::to_string(fd);
  static multifit::KineticFit fit;  // the matrices once, as the program has them
  fit.SetLayout(dec.layout());
  multifit::ParamState ps;
  const multifit::StartPoint start;
  for (size_t k = 1; k <= 7; ++k) ps.params[k] = start.rate[k];
  ps.other = start.kFree;  // the kFit set, outside kFit mode
  Ask ask(io, name, w);
  multifit::ClassLoader load(mem, dec, name, ask);
  load.writePtEnv = false;
  for (int c = 0; c < classes; ++c) {
    if ((c == 0 ? load.Run() : load.NextClass()) != multifit::LoadOutcome::Loaded) break;
    ps.kFitValid = false;
    for (int s = 0; s < 3; ++s) {
      switch ((data[0] >> (2 * s)) & 3) {
        case 1:
          ps.ToMode(multifit::kModeEFit);
          ps.paramBackup = ps.params;
          fit.RunEFitOrKFit(mem, ps, io);
          break;
        case 2:
          ps.ToKFit();
          ps.paramBackup = ps.params;
          fit.RunEFitOrKFit(mem, ps, io);
          break;
        case 3:
          ps.ToMode(multifit::kModeUg);
          fit.RunUgFit(mem, ps, io);
          break;
        default:
          break;
      }
    }
  }
  CheckNumbers(io.text);
  return 0;
}
