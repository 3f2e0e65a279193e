# The program frame: token reader, command table, settings, protocol, files; then the program.
fpk_library(acquire_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchreader.cpp ${CMAKE_CURRENT_LIST_DIR}/commands.cpp
  LIBS common_dec)
fpk_test(acquire_frame_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/batchreader_test.cpp
  LIBS acquire_frame)
