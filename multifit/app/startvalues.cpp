// The start-value screen of " Startwerte setzen" and " eFit-Freigaben verändern": the seven rate
// parameters and the free/fixed fields of the active flag set.
#include <cmath>
#include <cstdlib>

#include "common/format.h"
#include "kit/entry.h"
#include "multifit/app/app.h"
#include "multifit/curves/rates.h"

namespace multifit {

namespace {

constexpr const char* kLabels[10] = {"", "a0", "k1", "aS", "K23", "k3", "dS", "dR", "I12[]", "ug[]"};
constexpr int kTextWidth = 10;

// The formatter's value without its two leading blanks, left-aligned in the field.
std::string RateText(long double v) {
  std::string t = common::FormatValueError(v, 0);
  t = t.size() > 2 ? t.substr(2) : t;
  t.resize(kTextWidth, ' ');
  return t;
}

}  // namespace

void App::BuildStartScreen() {
  startScreen_ = std::make_unique<kit::EntryScreen>(s_.screen, s_.keys(), kit::Rect{55, 10, 77, 22});
  kit::EntryScreen& e = *startScreen_;
  ParamState& ps = core_.ps;
  for (int k = 1; k <= 9; ++k) {
    const int row = k + 1;
    const auto uk = static_cast<size_t>(k);
    if (k == 1 || k == 5) {
      e.addReal(row, 2, kLabels[k], 6, k == 1 ? "####" : "#######", k == 1 ? 0 : 1,
                [&ps, uk] { return static_cast<double>(ps.params[uk]); }, [&ps, uk](double v) { ps.params[uk] = v; },
                static_cast<double>(kRateLow[uk]), static_cast<double>(kRateHigh[uk]));
    } else if (k <= 7) {
      e.addText(
          row, 2, kLabels[k], 6, std::string(kTextWidth, 'X'), [&ps, uk] { return RateText(ps.params[uk]); },
          [this, &ps, uk](const std::string& text) {
            const long double v = common::FieldReal(text, true);
            if (v >= kRateLow[uk] && v <= kRateHigh[uk]) ps.params[uk] = v;
            else s_.screen.write("\a");  // out of range: the old value stays
          });
    } else {
      e.addLabel(row, 2, kLabels[k]);
    }
    e.addToggle(
        row, 17, 4,
        [&ps, k, uk] {
          bool free = ps.active[uk];
          if (ps.fitMode == kModeKFit && k == 8) free = true;   // every curve has its own amplitude
          if (ps.fitMode == kModeKFit && k == 9) free = false;  // no background in the kFit
          return std::string(free ? "    " : "fest");
        },
        [&ps, uk](int) { ps.active[uk] = !ps.active[uk]; });
  }
}

void App::StartValues() {
  startScreen_->run(0);
  s_.screen.gotoXY(1, 25);
}

}  // namespace multifit
