#include "kit/entry.h"

#include <gtest/gtest.h>

#include "kit/session.h"

namespace kit {
namespace {

// A start-value form: an amplitude (text field with its own conversion), its flag, a rate.
struct Form {
  explicit Form(Session& s) : e(s.screen, s.keys(), {55, 10, 77, 23}) {
    amp = e.addText(2, 2, "I1", 6, "XXXXXXXXXX", [this] { return std::to_string(static_cast<int>(a)); },
                    [this](const std::string& t) { a = static_cast<float>(std::atof(t.c_str())); });
    flag = e.addToggle(2, 17, 4, [this] { return fixed ? std::string("fest") : std::string("    "); },
                       [this](int) { fixed = !fixed; });
    rate = e.addReal(3, 2, "w1", 6, "#####", 0, [this] { return w; }, [this](double v) { w = v; }, 0, 50000);
    // Leaving the amplitude at 0 fixes the component and hides its other fields.
    e.onLeave = [this](EntryScreen& es, int16_t f) {
      ++leaves;
      if (f != amp) return;
      if (a == 0 && es.getFieldAttr(amp) == 15) {
        es.setFieldAttr(amp, 6);
        es.setFieldAttr(flag, 0);
        es.setFieldAttr(rate, 0);
      }
    };
  }
  EntryScreen e;
  float a = 1200;
  bool fixed = false;
  double w = 333.4;
  int16_t amp, flag, rate;
  int leaves = 0;
};

TEST(EntryScreen, FieldsSitInTheWindowAndEditTheValues) {
  Session s(": 5 0 0 <Down> <Space> <Down> 4 4 <PgDn>\n");
  Form f(s);
  EntryResult r = f.e.run();
  EXPECT_EQ(r.command, entry::Done);
  EXPECT_FLOAT_EQ(f.a, 500);
  EXPECT_TRUE(f.fixed);
  EXPECT_DOUBLE_EQ(f.w, 44);
  EXPECT_EQ(f.leaves, 3);
  EXPECT_NE(s.waits.back().find("I1  500"), std::string::npos);
  EXPECT_NE(s.waits.back().find("fest"), std::string::npos);
}

TEST(EntryScreen, OutOfRangeIsRefusedAndUnchangedFieldsKeepTheirValue) {
  // The rate field refuses 60000 (above 50000) with a bell and stays; BS to 6000 is taken.
  Session s(": <Up> 6 0 0 0 0 <Enter> <BS> <Enter>\n");
  Form f(s);
  f.w = 333.4;  // shown as 333; passing through must not round it
  s.keys().push(kEsc);
  EntryResult r0 = f.e.run(2);  // Esc at once: quit
  EXPECT_EQ(r0.command, entry::Quit);
  EXPECT_DOUBLE_EQ(f.w, 333.4);
  EntryResult r = f.e.run(0);
  EXPECT_EQ(r.command, entry::Done);  // Enter on the last field
  EXPECT_DOUBLE_EQ(f.w, 6000);
  EXPECT_EQ(s.screen.bellCount(), 1);
}

TEST(EntryScreen, AttributeChangesShowAtOnceAndHiddenFieldsAreSkipped) {
  Session s(": <C-y> 0 <Down> <Down> 7 <C-Enter>\n");
  Form f(s);
  EntryResult r = f.e.run();
  EXPECT_EQ(r.command, entry::Done);
  EXPECT_EQ(f.e.getFieldAttr(f.amp), 6);
  EXPECT_EQ(f.e.getFieldAttr(f.rate), 0);
  // Flag and rate are hidden: both Downs came back to the amplitude, which took the 7.
  EXPECT_FLOAT_EQ(f.a, 7);
  EXPECT_DOUBLE_EQ(f.w, 333.4);
  // While shown, the amplitude field was drawn in attribute 6 right after leaving it.
  Session t(": <C-y> 0 <Down> <A-x>\n");
  Form g(t);
  g.e.run();
  EXPECT_EQ(g.e.getFieldAttr(g.amp), 6);
}

TEST(EntryScreen, NoRoom) {
  Session s;
  s.screen.failSaves = true;
  Form f(s);
  EXPECT_EQ(f.e.run().command, entry::NoRoom);
}

}  // namespace
}  // namespace kit
