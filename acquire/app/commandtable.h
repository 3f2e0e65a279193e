// acquire's commands in one table: the code (the menu item that gives it), the keyword of
// batch files and the protocol ("" for the four commands only the menu gives: Ueberlauf,
// IstWerte, MessView, BatStack) and the handler, which returns the command's outcome for the
// protocol line. The settings commands (1..18) carry the text of their item in the menu
// "Sollwerte" too, drawn with the current value.
//
//   if (const Command* c = LookupKeyword(token)) outcome = c->run(app);
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "acquire/commands/commands.h"

namespace acquire {

class App;

struct Command {
  uint8_t code;
  std::string_view keyword;
  CommandOutcome (*run)(App&);
  std::string (*itemText)(App&) = nullptr;  // nullptr: the item's text is fixed
};

// Every command, in the order of its code.
std::span<const Command> Commands();
// The command of a code; nullptr for none (0, the main-menu entries).
const Command* FindCommand(int code);
// The command a batch token names (KeywordMatches); nullptr for none.
const Command* LookupKeyword(std::string_view token);
// The keyword of a code ("" for none).
std::string_view Keyword(int code);
// The text of the menu item of a code, with the current value ("" for a fixed text).
std::string ItemText(App& app, int code);

}  // namespace acquire
