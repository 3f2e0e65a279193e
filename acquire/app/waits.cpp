/*
 * Sets the bath temperature and runs the waits of a batch file, polling clock and keyboard so that
 * a key can break in. EinstTbad works through pairs of set point and threshold, logging each step
 * as it goes. WartDauer sets the length of a pause, WartAnfang its start, and WartWarte waits for
 * what remains of it. They share WaitState, and EinstTbad writes the start time there too.
 */
#include "acquire/app/waits.h"

#include <cmath>
#include <utility>

#include "acquire/app/commandtable.h"
#include "acquire/commands/protocol.h"
#include "common/eingabe_text.h"
#include "common/format.h"

namespace acquire {

namespace {
using common::FormatReal;

int64_t ElapsedSeconds(const WaitState& w, kit::Clock& clock) {
  return static_cast<int64_t>(std::llround(static_cast<double>(clock.nowMs() - w.waitStartMs) / 1000.0));
}

// Reads reals of the programme until a 0 (or the end of the arguments).
void SkipProgramme(Frame& f, std::string& error) {
  // The count bounds the loop even if AskReal keeps returning numbers and no 0 comes.
  for (int guard = 0; guard < 10000; ++guard) {
    std::string t;
    const auto v = f.AskReal("", "-470", "470", t, error);
    if (!v || *v == 0) return;
  }
}
}  // namespace

// Adds 7 % of the distance from room temperature, plus 1 K: for T 300 and traum 295 the bath is
// set to 301.35.
float BathSetPoint(float T, float traum) { return 1.07f * T - 0.07f * traum + 1.0f; }

CommandOutcome EinstTbad(Frame& f, WaitState& w, GasMixture& gas, const MixtureContext& c, kit::Clock& clock) {
  CommandOutcome out;
  Hardware& hw = gas.hw();
  kit::Keyboard& keys = f.keys();
  for (;;) {
    gas.ComputeMixture(c);
    out.status = TimeStamp(clock.localTime()) + "  Tbad, Tzelle, SollTzelle:" + FormatReal(hw.Ist(Actual::Tbad), 7, 1) +
                 FormatReal(c.rec.TZelle, 7, 1) + FormatReal(c.soll.sollTzelle, 5, 0);
    f.Log(std::exchange(out, {}));  // later lines of the command have no name
    std::string tText;
    const auto T = f.AskReal("Bad einstellen für ZellTemp [K] von ", "0", "470", tText, out.error);
    if (!T || *T == 0) {
      out.arg = tText;  // the closing 0 too: the protocol shows where the programme ended
      return out;
    }
    const float soll = BathSetPoint(*T, hw.Ist(Actual::Traum));
    hw.SetChannel(Sig::TbadSoll, soll);
    out.arg = common::Cut("Tbad gesetzt auf" + FormatReal(soll, 6, 1) + " für Tzelle=" + tText, kArgumentWidth);
    if (f.st.interactive) return out;

    std::string wText;
    // The sign gives the direction: 310 waits until the cell is above 310 K, -250 until it is
    // below 250 K.
    const auto W = f.AskReal("", "-470", "470", wText, out.error);
    if (!W || *W == 0) return out;  // bath set, no waiting
    const std::string cond = *W < 0 ? "<" + wText.substr(wText.find('-') + 1) : ">" + wText;
    out.status = "warten auf Tzelle" + cond;
    f.Log(std::exchange(out, {}));

    // These are the fields WartAnfang sets, and each progress line moves the start again. A
    // WartWarte after this command therefore counts from here or from the last progress line, not
    // from an earlier WartAnfang.
    w.waitStartMs = clock.nowMs();
    w.started = true;
    bool reached = false;
    for (;;) {
      gas.ComputeMixture(c);
      const float tCell = c.rec.TZelle;
      if (clock.nowMs() - w.waitStartMs > kTbadProgressMs) {
        w.waitStartMs = clock.nowMs();
        out.status = FormatReal(hw.Ist(Actual::Tbad), 1, 1) + FormatReal(tCell, 7, 1);
        f.Log(std::exchange(out, {}));
      }
      if ((*W > 0 && tCell > *W) || (*W < 0 && tCell < -*W)) reached = true;
      if (reached || keys.keyPressed()) break;
      gas.Pause(kTbadReadingMs);
    }
    // A key pressed by the time the threshold is reached still ends the programme.
    if (reached && !keys.keyPressed()) continue;  // the next pair
    out.status = "ESCaped";
    SkipProgramme(f, out.error);
    return out;
  }
}

CommandOutcome WartDauer(Frame& f, WaitState& w) {
  CommandOutcome out{.arg = f.st.interactive ? std::to_string(w.waitSeconds) : std::string()};
  if (auto n = f.AskInteger("Wartezeit [s]", out.arg, out.error)) w.waitSeconds = static_cast<int16_t>(*n);
  return out;
}

CommandOutcome WartAnfang(WaitState& w, kit::Clock& clock) {
  w.waitStartMs = clock.nowMs();
  w.started = true;
  return {};
}

// In the dialog this only reports the elapsed time; the waiting itself happens in a batch file.
CommandOutcome WartWarte(Frame& f, WaitState& w, kit::Clock& clock,
                         const std::function<void(CommandOutcome&)>& insertDialog) {
  FrameState& st = f.st;
  if (!w.started) return CommandOutcome::Error("WartAnfang nicht gesetzt");
  CommandOutcome out;
  auto progress = [&](int64_t e) { return std::to_string(e) + "(" + std::to_string(w.waitSeconds) + ")s"; };
  int64_t e = ElapsedSeconds(w, clock);
  if (e > 3) out.status = progress(e);
  st.cmdName.clear();  // the protocol shows only the remark
  if (st.interactive) return out;
  // The exchange also empties out.status, which the loop below takes as its sign to stop; a remark
  // left in it would end the wait at once.
  f.Log(std::exchange(out, {}));
  kit::Keyboard& keys = f.keys();
  // For 300 s the idling aims at 299.5 s, which ElapsedSeconds rounds to 300, and the loop ends.
  while (e < w.waitSeconds && out.status.empty()) {
    if (keys.keyPressed()) {
      const std::string t = progress(e);
      const kit::Key k = keys.readKey();
      if (k == kit::kEsc) {
        // The start time and started stay as they are, so the resumed WartWarte counts the
        // interruption in: Esc after 100 of 300 s and 50 s in the dialog leave 150 s.
        out.status = "Warten unterbrochen nach " + t;
        st.resumeLine = Keyword(cmd::WartWarte);
        if (insertDialog) insertDialog(out);
      } else if (k == kit::charKey('e')) {
        out.status = "Warten abgebrochen nach " + t;
        // Unlike Esc, this gives up the start, so another WartWarte reports an error until a new
        // start is set.
        w.started = false;
      } else {
        f.prompt().ShowPromptLine(t + ", unterbrechen mit ESC, abbrechen mit 'e'");
      }
    } else {
      // Whole seconds, rounded: the wait is over half a second before its last one.
      clock.idleUntilUs((w.waitStartMs + int64_t{w.waitSeconds} * 1000 - 500) * 1000, kWaitPollMs);
      e = ElapsedSeconds(w, clock);
    }
  }
  f.prompt().ClearPromptLine();
  return out;
}

}  // namespace acquire
