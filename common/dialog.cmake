# Console dialogues (eingabe): included from common/CMakeLists.txt.
fpk_library(common_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/eingabe_text.cpp ${CMAKE_CURRENT_LIST_DIR}/eingabe.cpp
            LIBS kit common_dec plotcore)
fpk_test(eingabe_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/eingabe_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/eingabe_test.cpp
         LIBS common_dialog)
