# The program frame: token reader, command table and protocol texts (no screen), then the frame,
# settings, files and menus on the kit, then the program.
set(ACQ ${CMAKE_CURRENT_LIST_DIR})
fpk_library(acquire_frame
  SOURCES ${ACQ}/batchreader.cpp ${ACQ}/commands.cpp ${ACQ}/protocol.cpp
  LIBS common_dialog)
fpk_test(acquire_frame_test
  SOURCES ${ACQ}/batchreader_test.cpp ${ACQ}/protocol_test.cpp
  LIBS acquire_frame)

fpk_library(acquire_app
  SOURCES ${ACQ}/frame.cpp ${ACQ}/settings.cpp ${ACQ}/savefiles.cpp ${ACQ}/menus.cpp ${ACQ}/resume.cpp
          ${ACQ}/waits.cpp ${ACQ}/sollcalc.cpp ${ACQ}/app.cpp
  LIBS acquire_frame acquire_gas common_dialog kit)
fpk_library(acquire_measure SOURCES ${ACQ}/evaluate.cpp ${ACQ}/measure.cpp LIBS acquire_hw acquire_frame common_dialog kit_graph)
fpk_test(acquire_measure_test SOURCES ${ACQ}/evaluate_test.cpp LIBS acquire_measure)
fpk_library(acquire_wiring SOURCES ${ACQ}/wiring.cpp LIBS acquire_app acquire_sim acquire_measure)
fpk_program(acquire SOURCES ${ACQ}/main.cpp LIBS acquire_wiring common_graph)
fpk_test(acquire_app_test
  SOURCES ${ACQ}/app_test.cpp ${ACQ}/wiring_test.cpp ${ACQ}/labrun_test.cpp ${ACQ}/measure_test.cpp
  LIBS acquire_wiring common_sim)

# The real binary in a real terminal.
fpk_test(acquire_e2e_test SOURCES ${ACQ}/e2e_test.cpp LIBS kit_tmux common_dec)
if(TARGET acquire_e2e_test)
  add_dependencies(acquire_e2e_test acquire)
endif()
