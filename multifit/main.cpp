// multifit: fits whole pressure/temperature classes of decays with a kinetic model.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/fitsession.h"
#include "common/usage.h"
#include "figure/plugin.h"
#include "kit/clock.h"
#include "kit/helpers.h"
#include "kit/session.h"
#include "kit/settings.h"
#include "kit/stop.h"
#include "multifit/app/app.h"
#include "multifit/core/batch.h"
#include "multifit/fit/globalfit.h"

// With arguments it runs a batch and returns that result; without them it opens the interactive
// session. A bad option or a bad background setting ends it with code 2.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  multifit::KineticFit driver;
  // Comes before the option parser, so a request for information ends the program without starting
  // a batch.
  if (auto rc = common::AnswerInfo(args, "multifit", multifit::UsageText(), std::cout)) return *rc;
  if (!args.empty()) {
    multifit::BatchOptions o;
    std::string err = multifit::ParseBatchArgs(args, o);
    if (!err.empty()) {
      // One line says what is wrong; --help gives the whole text.
      std::cerr << "multifit: " << err << " (multifit --help lists the options)\n";
      return 2;
    }
    kit::catchStopSignals();
    o.stopSignal = kit::stopSignal;
    // The options keep a pointer to this local and bc a reference to clock, so both must live
    // until RunBatch returns.
    figure::PluginRenderer renderer;  // loaded at the first plot of --plot
    o.renderer = &renderer;
    kit::RealClock clock;
    // The date is taken once at the start, whereas the time of day is read anew at each call.
    const kit::DateTime now = clock.localTime();
    multifit::BatchClock bc{now.day, now.month, now.year,
                            [&clock] { return kit::timePicture(clock.localTime(), "HH:mm:ss"); }};
    return multifit::RunBatch(o, driver, bc, std::cout, std::cerr,
                              [&driver](const common::ChannelLayout& l) { driver.SetLayout(l); });
  }
  const std::string bg = kit::setting("KFIT_BG", "subtracted");
  // Writes the choice straight into the driver, before the session can start a fit.
  if (!multifit::ParseBgModel(bg, driver.bgPerCurve)) {
    std::cerr << "multifit: FPK_KFIT_BG must be subtracted or per-curve, not " << bg << "\n";
    return 2;
  }
  return common::RunFitSession([&driver](kit::Session& s, kit::Graph& g, kit::Sound* sound) {
    auto app = std::make_shared<multifit::App>(s, g, driver, sound);
    // The layout comes from the new App's own data, so the App must exist before the driver can be
    // given it.
    driver.SetLayout(app->core().dec.layout());
    return app;
  });
}
