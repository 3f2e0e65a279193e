// decayfit: fits one decay at a time with up to three exponentials and a background.
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/fitsession.h"
#include "common/usage.h"
#include "decayfit/app/app.h"
#include "decayfit/core/batch.h"
#include "decayfit/files/batchargs.h"
#include "kit/clock.h"
#include "kit/session.h"
#include "kit/stop.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (auto rc = common::AnswerInfo(args, "decayfit", decayfit::UsageText(), std::cout)) return *rc;
  if (!args.empty()) {
    decayfit::BatchOptions o;
    std::string err = decayfit::ParseBatchArgs(args, o);
    if (!err.empty()) {
      // One line says what is wrong; --help gives the whole text.
      std::cerr << "decayfit: " << err << " (decayfit --help lists the options)\n";
      return 2;
    }
    const kit::DateTime now = kit::RealClock().localTime();
    o.day = now.day;
    o.month = now.month;
    o.year = now.year;
    kit::catchStopSignals();
    o.stopSignal = kit::stopSignal;
    return decayfit::RunBatch(o, std::cout, std::cerr);
  }
  return common::RunFitSession([](kit::Session& s, kit::Graph& g, kit::Sound* sound) {
    return std::make_shared<decayfit::App>(s, g, sound);
  });
}
