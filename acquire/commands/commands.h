// The codes of acquire's 43 commands (1..43), what a command leaves for its protocol line, and
// the match of a batch token with a keyword. Which code has which keyword and handler is the
// command table of the frame (acquire/app/commandtable.h). Codes 44..49 are the six entries of
// the main menu and are never executed.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace acquire {

namespace cmd {
inline constexpr uint8_t Inert = 1, OHq = 2, Reakt = 3, Scav = 4, Reakt3 = 5, SollSumflow = 6, SollcOHq = 7,
                         SollcReakt = 8, SollcScav = 9, SollcReakt3 = 10, SollSweeps = 11, SollblFrequ = 12,
                         SollBlEnergie = 13, SolltEnd = 14, SollTzelle = 15, SollpZelle = 16, SollTrohr = 17,
                         SollCalc = 18, EinstKonz = 19, EinstTbad = 20, Ueberlauf = 21, WartDauer = 22,
                         WartAnfang = 23, WartWarte = 24, ProtIstWerte = 25, IstWerte = 26, ZeigeCalib = 27,
                         ZeigeAntoine = 28, ZeigeZeit = 29, Messung = 30, MessView = 31, MessBrumm = 32, N2off = 33,
                         SaveOpen = 34, SaveMeas = 35, BatGosub = 36, BatReturn = 37, BatKill = 38, BatChain = 39,
                         BatMsg = 40, BatStack = 41, DosBefehl = 42, Ende = 43;
// Main menu entries.
inline constexpr int16_t MenuSollwerte = 44, MenuFile = 45, MenuEinstellen = 46, MenuZeigen = 47,
                         MenuMessen = 48, MenuBatcher = 49;
}  // namespace cmd

// What a command leaves for the protocol: its argument as read or typed (or as the command
// puts it), an error and a result. A command that writes lines of its own on the way logs what
// it has so far and goes on with an empty outcome (Frame::Log).
//
//   CommandOutcome out;
//   if (auto n = f.AskInteger("Anz. Sweeps", out.arg, out.error, 1, 32767)) ...;
//   return out;
struct CommandOutcome {
  std::string arg = {};
  std::string error = {};   // empty: no error
  std::string status = {};  // empty: no result

  static CommandOutcome Error(std::string e) { return {.error = std::move(e)}; }
  static CommandOutcome Status(std::string s) { return {.status = std::move(s)}; }
};

// A batch token names keyword when they are equal without regard to case after the token's
// blanks are removed. An empty keyword (a command only the menu gives) matches no token.
bool KeywordMatches(std::string_view keyword, std::string_view token);

}  // namespace acquire
