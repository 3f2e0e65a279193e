// The menu item " Techplot-File erzeugen": data and model files of the current decay.
#include "common/sysfile.h"
#include "common/techplot.h"
#include "decayfit/app/app.h"
#include "decayfit/files/techplot.h"
#include "kit/settings.h"

namespace decayfit {

// Where the Techplot installation file is looked for, and the directory used without it.
inline constexpr const char* kTechplotIniDefault = "/techplot/pfade.sys";
inline constexpr const char* kTechplotDirDefault = "./";
// The model file ends at the latest after this many sweep durations.
inline constexpr float kModelSweeps = 100;

void App::TechplotAusgabe() {
  const long double* p = fc_.params();
  if (p[7] != 0) ScreenLine("ug nicht abgezogen!");
  const std::string name = TechplotName(rec_.mrNr);
  if (techplotPrefix_.empty()) {
    if (techplotPath_.empty()) techplotPath_ = kit::setting("TECHPLOT_DIR", kTechplotDirDefault);
    techplotPath_ = TechplotDirFrom(kit::setting("TECHPLOT_INI", kTechplotIniDefault), techplotPath_);
    techplotPrefix_ = DefaultTechplotPrefix(name);
    ScreenLine("Filenamen sollen so " + techplotPath_ + techplotPrefix_ + "Y" + name + " aussehen!");
    ScreenLine("Y = '^' '_' für Glättung bzw. Modellkurve");
  }
  techplotPath_ = dlg_.EditLine("edit Pfad ", techplotPath_);
  techplotPrefix_ = dlg_.EditLine("edit ", techplotPrefix_);
  const float f = dlg_.ReadReal("y-Faktor (offset im log-plot) ", 1.0f);
  if (!dlg_.AskYesNo("Eingaben korrekt", true)) return;

  auto writeFile = [this](const std::string& file, const std::string& text) {
    std::string err;
    if (!common::WriteFileAtomic(file, text, &err)) Fatal(file, err);
  };
  const std::string dataFile = techplotPath_ + techplotPrefix_ + "^" + name;
  const std::string heading = dlg_.EditLine("Kommentar (kommt mit ins File)", "");
  const DecayView d = fc_.View();  // every bin: the fit window does not restrict the output
  writeFile(dataFile, common::TechplotDataFile(heading, d.T, d.y, d.L, d.firstChan, d.lastChan, f));
  ScreenLine("geglättete Daten in " + dataFile);

  if (!fc_.gefittet) ScreenLine("nicht gefittet! Modellfkt aus Startwerten");
  if (!dlg_.AskYesNo("auch Modellfkt ausgeben", true)) return;
  const std::string modelFile = techplotPath_ + techplotPrefix_ + "_" + name;
  const float tMax = kModelSweeps * static_cast<float>(in_.layout().rawChannels) * rec_.dwellTime;
  // The model ends where it equals the background: every exponential term is cut off.
  writeFile(modelFile, common::TechplotModelFile("modellFkt zu " + techplotPrefix_ + "^" + name,
                                                 [this](float t) { return fc_.ModelAt(t); }, static_cast<float>(p[7]),
                                                 rec_.dwellTime, tMax, f));
  ScreenLine("Modellfktn in " + modelFile);
}

}  // namespace decayfit
