# The text-mode kit: screen, keyboard, key scripts, terminal, clock, shell, widgets, sessions.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

set(KIT_SOURCES cp437.cpp screen.cpp keyboard.cpp keyscript.cpp termkeys.cpp colors.cpp
    console.cpp helpers.cpp window.cpp shell.cpp terminal.cpp session.cpp
    menu.cpp picklist.cpp prompts.cpp entry.cpp filepick.cpp)
list(TRANSFORM KIT_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
# The stop requests stand alone, so programs without a screen (decsum) link them without curses.
fpk_library(kit_stop SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/stop.cpp)
# The clock stands alone too, for the hardware layer, which has no screen.
fpk_library(kit_clock SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/clock.cpp)
fpk_library(kit SOURCES ${KIT_SOURCES} LIBS kit_stop kit_clock PkgConfig::NCURSESW)
# Where ncursesw keeps its terminal database apart, the kit needs tinfo too.
if(NOT NCURSESW_LIBRARIES MATCHES "tinfo")
  find_library(KIT_TINFO tinfo)
  if(KIT_TINFO)
    target_link_libraries(kit PUBLIC ${KIT_TINFO})
  endif()
endif()

set(KIT_TESTS clock_test.cpp entry_test.cpp filepick_test.cpp helpers_test.cpp keyboard_test.cpp kitdemo_test.cpp
    menu_test.cpp picklist_test.cpp prompts_test.cpp screen_test.cpp session_test.cpp stop_test.cpp termkeys_test.cpp
    utf8_test.cpp window_test.cpp)
list(TRANSFORM KIT_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
fpk_test(kit_test SOURCES ${KIT_TESTS} LIBS kit kit_tmux)

# A small demo program for trying the kit by hand and for the tmux tests (not a suite program).
fpk_program(kitdemo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kitdemo.cpp LIBS kit common_dec)
if(TARGET kit_test)
  add_dependencies(kit_test kitdemo)
endif()
