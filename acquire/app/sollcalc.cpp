/*
 * Computes a concentration that rises as a dosing period runs out, up to a fixed limit. The answer
 * "s" derives rate and limit from the present flow and three numbers; each "i" then turns the time
 * left into a value and leaves it pending in the Frame. CalcState carries the numbers between
 * calls, so "i" needs a successful "s" before it.
 */
#include "acquire/app/sollcalc.h"

#include <chrono>
#include <cmath>

namespace acquire {

namespace {
constexpr const char* kNoFlow = "brauche Maus-Flow und Dampfdruck bzw. Molenbruch >≈ 0  ";
}

// From 23:50 to 00:10 on the next day the count grows by 20, where the minute of the day alone
// would jump back.
double RunningMinutes(const kit::DateTime& t) {
  using namespace std::chrono;
  const year_month_day ymd{year{t.year}, month{static_cast<unsigned>(t.month)}, day{static_cast<unsigned>(t.day)}};
  const double days = static_cast<double>(sys_days(ymd).time_since_epoch().count());
  return days * 1440.0 + t.hour * 60.0 + t.minute + t.second / 60.0 + t.hundredths / 6000.0;
}

CommandOutcome RunSollCalc(Frame& f, CalcState& c, GasMixture& gas, const MixtureContext& ctx, kit::Clock& clock) {
  const std::string answer = f.AskText("[s]ettings oder [i]ncrement ", "");
  CommandOutcome out{.arg = answer};
  const char k = answer.empty() ? '\0' : answer[0];
  if (k == 's' || k == 'S') {
    // Cleared before any question, so an "s" that is broken off leaves no old rate or limit for a
    // later "i".
    f.calc.pending = false;
    c.started = false;
    c.set = false;
    gas.ComputeMixture(ctx);
    const Hardware& hw = gas.hw();
    const double volts = hw.Spannung(Actual::Flow3), sccm = hw.Ist(Actual::Flow3);
    if (volts < 0.2) {
      f.prompt().PressEscLine(kNoFlow);
      out.error = "brauche Maus-Flow und Dampfdruck bzw. Molenbruch >≈ 0";
      if (!f.st.interactive)
        for (int i = 0; i < 3; ++i) f.NextToken();  // the answers of the file are not commands
      return out;
    }
    std::string text;
    const auto minutes = f.AskReal("DosierungsDauer=anfängliche Spülzeit [min]", "5", "240", text, out.error);
    out.arg += " " + text;
    if (!minutes) return out;
    text = "300";
    const auto V = f.AskReal("V(Gasmaus)*pSat/1010 mbar  [ml]", "20", "9999", text, out.error);
    out.arg += " " + text;
    if (!V) return out;
    text = "10";
    const auto U = f.AskReal("beenden bei U(FC) [V]", "2", "12", text, out.error);
    out.arg += " " + text;
    if (!U) return out;
    const double cReakt = ctx.rec.cReakt / 1e12;
    c.dosingMinutes = *minutes;
    // With cReakt 10, V 300, 60 minutes, 5 sccm, U 10 and 2 volts, rate is 10 and limit is 50.
    c.rate = cReakt * *V / c.dosingMinutes / sccm;
    c.limit = cReakt * *U / volts;
    c.set = std::isfinite(c.rate) && c.rate > 0 && std::isfinite(c.limit) && c.limit > 0;
    if (!c.set) out.error = "keine Reaktand-Konzentration im Fluss";
  } else if (k == 'i' || k == 'I') {
    out.arg = "i";
    if (!c.set) {
      out.error = "SollCalc i ohne SollCalc s";  // rate and limit would be 0
      return out;
    }
    const double now = RunningMinutes(clock.localTime());
    // Only the first "i" after an "s" fixes the end; later ones count down to the same moment.
    if (!c.started) {
      c.started = true;
      c.endMinutes = now + c.dosingMinutes;
    }
    const double x = (c.endMinutes - now) / (c.rate * c.dosingMinutes);
    // The smaller of 1/x and limit. With rate 10, limit 50 and 60 minutes, the value is 10 at the
    // start, 20 with 30 minutes left and 50 from 12 minutes on. Once the end has passed, x is zero
    // or negative and the comparison picks limit without dividing by x.
    f.calc.value = 1.0 / c.limit < x ? 1.0 / x : c.limit;
    f.calc.pending = true;
    c.increment = true;
  }
  return out;
}

}  // namespace acquire
