// Fuzz target for batch files: any bytes as the batch file that acquire runs on a headless
// frame (no lab, so the commands of the units only log "nicht verfügbar"), in a scratch folder
// of its own. The token reader keeps its limits, and the run keeps the rules of a batch file:
// no command longer than a token reaches the shell, every protocol line fits its 80
// characters, and the batch level stays within its ten.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "acquire/app/app.h"
#include "acquire/commands/batchreader.h"
#include "kit/session.h"
#include "kit/utf8.h"

namespace {

// A new scratch folder for the run's files (protocol, decay file, rest files); in memory where
// there is a tmpfs, since every protocol line is synced to disk.
std::filesystem::path NewScratch() {
  std::string name = "/dev/shm/fuzz_batch.XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) {
    name = "/tmp/fuzz_batch.XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) __builtin_trap();
  }
  return name;
}

void CheckTokens(const std::string& text) {
  acquire::TokenReader cut(text), whole(text);
  for (int guard = 0; guard < 100000; ++guard) {
    const std::string t = cut.Next();
    const std::string w = whole.NextWhole();
    if (cut.ended() != whole.ended()) __builtin_trap();
    if (cut.ended()) return;
    if (kit::utf8Length(t) > acquire::kMaxToken || w.compare(0, t.size(), t) != 0) __builtin_trap();
    if (t.find_first_of("\r\n") != std::string::npos || w.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    if (t.size() < w.size()) cut = acquire::TokenReader(std::string(whole.Rest()));  // in step again
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return -1;  // a batch file, not a book
  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckTokens(text);

  // The run's files go to the scratch folder; libFuzzer reads its own files from where it started.
  const std::filesystem::path home = std::filesystem::current_path(), scratch = NewScratch();
  std::filesystem::current_path(scratch);
  std::ofstream("run.bat", std::ios::binary) << text;
  {
    // The output files "f", then the batch file; a busy run is broken off by an Esc after a
    // few thousand keyboard polls, and the menu ends the program. A file that calls itself
    // several times runs exponentially long (and at ten levels no Esc inserts a dialog): the
    // run ends at the 5000th poll, as when a key script is used up.
    kit::Session session("f\n\n: <Poll 2000> <Esc>\n: <A-x>\n");
    int polls = 0;
    session.keys().setPollHook([&polls] {
      if (++polls > 5000) throw kit::ScriptExhausted();
    });
    acquire::App app(session, {"run.bat"});
    try {
      app.Run();
    } catch (const kit::ScriptExhausted&) {
    }
    session.runExitHandlers();
    for (const std::string& c : session.recordingShell()->commands)
      if (kit::utf8Length(c) > acquire::kMaxToken) __builtin_trap();
    if (app.frame().st.batchLevel < 1 || app.frame().st.batchLevel > 10) __builtin_trap();
    for (const std::string& l : app.frame().windowLines())
      if (kit::utf8Length(l) > 80) __builtin_trap();
  }
  std::ifstream prt("f.prt", std::ios::binary);
  for (std::string l; std::getline(prt, l);) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (kit::utf8Length(l) > 81) __builtin_trap();  // a screen copy's last row: 79 and " ]"
  }
  std::filesystem::current_path(home);
  std::filesystem::remove_all(scratch);
  return 0;
}
