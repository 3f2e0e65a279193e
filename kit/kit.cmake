# The text-mode kit: screen, keyboard, key scripts, terminal, clock, shell, widgets, sessions.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NCURSESW REQUIRED IMPORTED_TARGET ncursesw)

set(KIT_SOURCES cp437.cpp screen.cpp keyboard.cpp keyscript.cpp termkeys.cpp colors.cpp clock.cpp
    console.cpp helpers.cpp window.cpp shell.cpp terminal.cpp session.cpp)
foreach(opt menu.cpp picklist.cpp prompts.cpp entry.cpp filepick.cpp)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${opt})
    list(APPEND KIT_SOURCES ${opt})
  endif()
endforeach()
list(TRANSFORM KIT_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
fpk_library(kit SOURCES ${KIT_SOURCES} LIBS PkgConfig::NCURSESW)
if(NCURSESW_LIBRARIES MATCHES "tinfo")
else()
  find_library(KIT_TINFO tinfo)
  if(KIT_TINFO)
    target_link_libraries(kit PUBLIC ${KIT_TINFO})
  endif()
endif()

# End-to-end runs under tmux, for the tests of every program.
if(FPK_TESTS)
  fpk_library(kit_tmux SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tmuxrun.cpp)
endif()

file(GLOB KIT_TESTS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
if(KIT_TESTS)
  fpk_test(kit_test SOURCES ${KIT_TESTS} LIBS kit kit_tmux)
endif()

# A small demo program for trying the kit by hand and for the tmux tests (not a suite program).
fpk_program(kitdemo SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/kitdemo.cpp LIBS kit)
if(TARGET kit_test)
  add_dependencies(kit_test kitdemo)
endif()
