/*
 * Picks the settings and the clock for a simulated lab and builds the lab on both. The settings
 * are loaded first because a fake clock takes its poll step from them, and the lab is made last
 * because it runs on the chosen clock.
 */
#include "acquire/sim/labrig.h"

#include <cmath>

#include "common/textscan.h"
#include "kit/session.h"
#include "kit/settings.h"

namespace acquire::sim {

double LabSpeed(const std::string& text, const MessageSink& sink) {
  if (text.empty()) return 1.0;
  double v = 0;
  if (common::ParseDecimal(text.data(), text.size(), v) && std::isfinite(v) && v > 0) return v;
  if (sink) sink("FPK_LAB_SPEED '" + text + "' is not a positive number, 1 used");
  return 1.0;
}

LabRig::LabRig(kit::Session& session, const MessageSink& sink) {
  const std::string path = kit::setting("LAB");
  LabSettings settings;
  if (!path.empty()) {
    std::optional<LabSettings> loaded = LabSettings::Load(path, sink);
    ok_ = loaded.has_value();
    if (loaded) settings = *loaded;
  }
  if (kit::FakeClock* fake = session.fakeClock()) {
    fake->setPollStepUs(settings.pollStepUs);
    clock_ = fake;
  } else {
    const double speed = LabSpeed(kit::setting("LAB_SPEED"), sink);
    if (speed == 1.0) {
      clock_ = &session.clock();
    } else {
      // scaled_ owns this clock because clock_ is a plain pointer; at factor 1 the session's clock
      // is used directly.
      scaled_ = std::make_unique<kit::ScaledClock>(session.clock(), speed);
      clock_ = scaled_.get();
    }
  }
  lab_ = std::make_unique<Lab>(*clock_, settings);
}

}  // namespace acquire::sim
