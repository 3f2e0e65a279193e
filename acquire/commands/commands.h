// The command table: 43 commands with codes 1..43 and the keywords of batch files and the
// protocol. Commands 21, 26, 31 and 41 exist only in the menu (empty keyword). Codes 44..49
// are the six entries of the main menu and are never executed.
#pragma once
#include <array>
#include <cstdint>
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
inline constexpr uint8_t kCount = 43;
// Main menu entries.
inline constexpr int16_t MenuSollwerte = 44, MenuFile = 45, MenuEinstellen = 46, MenuZeigen = 47,
                         MenuMessen = 48, MenuBatcher = 49;
}  // namespace cmd

// Keyword of a code ("" for 0, the menu-only commands and codes above 43).
std::string_view Keyword(int code);

// Code of a batch token: compared without regard to case with keywords 1..43 after the
// token's blanks are removed; 0 when none matches.
uint8_t LookupKeyword(std::string_view token);

}  // namespace acquire
