// The fit run of the menu item " Startwerte/Fitlauf", the start-value screen and the displays.
#include <cmath>
#include <cstdlib>

#include "common/fitsession.h"
#include "common/format.h"
#include "common/plotprompts.h"
#include "decayfit/app/app.h"
#include "decayfit/files/batchargs.h"
#include "decayfit/model/fitresult.h"
#include "kit/entry.h"

namespace decayfit {

namespace {

// Rows of the seven parameters inside the start-value window.
constexpr int kRows[8] = {0, 2, 3, 4, 5, 7, 8, 10};
// Both limit tables are indexed by parameter number 1 to 7, so entry 0 is padding; parameter 7,
// for example, accepts -1e5 to 1e5 with both ends included.
constexpr long double kLow[8] = {0, 0, 0, 0, 0, -1e9L, 0, -1e5L};
constexpr long double kHigh[8] = {0, 1e9L, 99999, 2e8L, 9999, 1e6L, 99999, 1e5L};
constexpr int kAmplitudeWidth = 10;
constexpr uint8_t kShown = 15, kZero = 6, kHidden = 0;

// Amplitude text: the formatter's value without its two leading blanks, left-aligned in the field.
std::string AmplitudeText(long double v) {
  std::string t = common::FormatValueError(v, 0).substr(2);
  t.resize(kAmplitudeWidth, ' ');
  return t;
}

}  // namespace

// The engine's keys and tones, and the plot's updates during a run.
class FitHooksImpl : public common::KeyToneHooks {
 public:
  FitHooksImpl(kit::Keyboard& keys, FitPlot& plot, FitContext& fc, kit::Sound* sound)
      : KeyToneHooks(keys, sound), plot_(plot), fc_(fc) {}
  void Progress() override { plot_.RedrawComponents(fc_.params()); }
  void BlankKey() override { plot_.PlotModelCurve(fc_.ModelCurveValues()); }

 private:
  FitPlot& plot_;
  FitContext& fc_;
};

// Adds two fields per parameter, value then flag, so parameter j owns fields 2(j-1) and 2(j-1)+1.
// The onLeave handler computes with these numbers, and a field added in between would break it.
// The setters write straight into fc_, without a copy to roll back.
void App::BuildStartScreen() {
  startScreen_ = std::make_unique<kit::EntryScreen>(s_.screen, s_.keys(), kit::Rect{55, 10, 77, 23});
  kit::EntryScreen& e = *startScreen_;
  for (int j = 1; j <= 7; ++j) {
    const bool amplitude = j % 2 == 1;
    if (amplitude) {
      e.addText(
          kRows[j], 2, kParamNames[j], 6, std::string(kAmplitudeWidth, 'X'),
          [this, j] { return AmplitudeText(fc_.params()[j]); },
          [this, j](const std::string& text) {
            long double v = common::FieldReal(text, false);
            if (v >= kLow[j] && v <= kHigh[j]) fc_.params()[j] = v;
            else s_.screen.write("\a");  // out of range: the old value stays
          });
    } else {
      e.addReal(
          kRows[j], 2, kParamNames[j], 6, "#####", 0, [this, j] { return static_cast<double>(fc_.params()[j]); },
          [this, j](double v) { fc_.params()[j] = v; }, static_cast<double>(kLow[j]), static_cast<double>(kHigh[j]));
    }
    e.addToggle(
        kRows[j], 17, 4, [this, j] { return fc_.freigabe[j] ? std::string("    ") : std::string("fest"); },
        [this, j](int) { fc_.freigabe[j] = !fc_.freigabe[j]; });
  }
  // Zero-amplitude rule: a component with amplitude 0 is fixed and its rate hidden; a non-zero
  // amplitude frees it again. The background has only its flag.
  e.onLeave = [this](kit::EntryScreen& es, int16_t field) {
    // Just the amplitude fields pass: 4 gives j = 3 and last = 7, so fields 5 to 7 are the
    // amplitude's flag, its rate and the rate's flag. Field 12 is parameter 7, which has no rate,
    // so its group ends at 13.
    if (field != 0 && field != 4 && field != 8 && field != 12) return;
    const int j = field / 2 + 1;
    const int16_t last = field == 12 ? 13 : field + 3;
    const bool zero = fc_.params()[j] == 0;
    // The field's attribute remembers which state the group is in, so the flags change just when
    // the amplitude turns to or from zero. Leaving a non-zero field again keeps a "fest" the user
    // has set.
    if (zero && es.getFieldAttr(field) == kShown) {
      fc_.freigabe[j] = 0;
      if (j < 7) fc_.freigabe[j + 1] = 0;
      es.setFieldAttr(field, kZero);
      for (int16_t f = field + 1; f <= last; ++f) es.setFieldAttr(f, kHidden);
    } else if (!zero && es.getFieldAttr(field) == kZero) {
      // Both flags become free here, even if one was fixed before the amplitude went to zero.
      fc_.freigabe[j] = 1;
      if (j < 7) fc_.freigabe[j + 1] = 1;
      for (int16_t f = field; f <= last; ++f) es.setFieldAttr(f, kShown);
    }
  };
}

// Needs BuildStartScreen first. Any other way out returns false but does not undo values already
// stored; FitRun then asks whether to keep them.
bool App::EditStartValues() { return startScreen_->run(0).command == kit::entry::Done; }

void App::WaitForEnter() {
  g_.waitingForInput("weiter mit Enter");
  for (;;) {
    kit::Key k = s_.keys().readKey();
    if (k.ch == 13 || k.ch == kit::chr::Esc) break;
  }
}

std::string App::PlotTitle() const {
  return common::TrimLeft(common::FormatDecayId(rec_.diskNr, rec_.mrNr)) + "   " + readName_;
}

// Decay, model curve and residuals of the current parameters; waits for Enter.
void App::ShowPlot(bool withFit) {
  if (!graphicsOk_) return;
  // With withFit the decay must already be on display and just the curves are added; without it
  // the decay is drawn first.
  if (!withFit && !plot_.PlotDecay(fc_.View(), display_, fc_.params(), PlotTitle())) return;
  if (!plot_.active()) return;
  plot_.PlotModelCurve(fc_.ModelCurveValues());
  plot_.PlotResiduals(fc_.BinModelValues());
  WaitForEnter();
  g_.leaveGraphics();
}

void App::FitRun() {
  long double* p = fc_.params();
  for (int j = 1; j <= 7; ++j) p[j] = fc_.startPkt[static_cast<size_t>(j)];
  // Cleared before the early return below, so a run that is broken off does not pass for fitted,
  // for instance in TechplotAusgabe.
  fc_.gefittet = false;
  ShowPlot(false);

  // The prompts are in milliseconds, the stored times in seconds: 2.5 typed becomes 0.0025. The
  // end is offered as 9999 each time, not as the last tEnde.
  fc_.tAnf = dlg_.ReadReal("fitten ab  tAnf/ms  ", fc_.tAnf * 1000.0f) / 1000.0f;
  fc_.tEnde = dlg_.ReadReal("fitten bis tEnde/ms ", 9999.0f) / 1000.0f;
  fc_.FindWindow();

  if (!fc_.WindowUsable() || !EditStartValues()) {
    s_.screen.gotoXY(1, 25);
    if (!dlg_.AskYesNo("Eingaben verwerfen", false))
      for (int j = 1; j <= 7; ++j) fc_.startPkt[static_cast<size_t>(j)] = p[j];
    return;
  }

  if (graphicsOk_) plot_.PlotDecay(fc_.View(), display_, p, PlotTitle());
  FitHooksImpl hooks(s_.keys(), plot_, fc_, sound_);
  std::string msg = fc_.Fit(&hooks);
  // Subtraction changes the data, so the decay is drawn anew before ShowPlot(true) lays the curves
  // over it.
  if (fc_.SubtractBackground(out_.isOpen()) && graphicsOk_) plot_.PlotDecay(fc_.View(), display_, p, PlotTitle());
  ShowPlot(true);

  if (fc_.gefittet) {
    s_.screen.write(fc_.ResultLine());
    if (!fc_.errorsOk) {
      const std::string note = std::string(kMsgNoErrors) + "\r\n";
      s_.screen.write(note);
      Prot(note);
    }
  } else {
    s_.screen.write(msg);
    Prot(msg);
  }
  if (dlg_.AskYesNo("neuer startPkt:=Ergebnis", true))
    for (int j = 1; j <= 7; ++j) fc_.startPkt[static_cast<size_t>(j)] = p[j];
  menuPos_ = protOpen_ ? 6 : in_.isOpen() ? 2 : 1;
}

// The plotcore:: prefix is needed: unqualified, the name would find this member function.
void App::GrafikAnpassen() {
  common::ConsolePlotPrompts ask(s_.screen, dlg_);
  plotcore::GrafikAnpassen(ask, display_);
}

}  // namespace decayfit
