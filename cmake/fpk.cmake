# Shared build helpers for all folders.

# Strict warnings for our own targets. GCC 12 reports false -Wrestrict hits inside
# std::string at -O2, so that one warning is left out there.
function(fpk_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror -Wshadow -Wconversion-null
    $<$<CXX_COMPILER_ID:GNU>:-Wno-restrict>)
endfunction()

# fpk_library(name SOURCES ... [LIBS ...])
function(fpk_library name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} STATIC ${A_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_LIBS})
  fpk_warnings(${name})
endfunction()

# fpk_program(name SOURCES ... [LIBS ...]) -> build/bin/name
function(fpk_program name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS})
  # The C++ run time linked in: a short batch run spends less of its time in the dynamic loader.
  if(NOT FPK_SANITIZE AND NOT FPK_FUZZ)
    target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  fpk_warnings(${name})
endfunction()

# fpk_test(name SOURCES ... [LIBS ...] [SUFFIX text]): a GoogleTest binary whose cases are
# registered with ctest (SUFFIX after each case's name, for a second build of the same tests).
# Each test runs in a scratch folder of its own under the build tree (testsupport/testmain.cpp)
# and gets LC_ALL=C.UTF-8 and the source dir in FPK_SOURCE_DIR.
function(fpk_test name)
  if(NOT FPK_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SUFFIX" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_LIBS} fpk_testmain GTest::gtest GTest::gmock)
  target_compile_definitions(${name} PRIVATE FPK_SOURCE_DIR="${CMAKE_SOURCE_DIR}" FPK_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  fpk_warnings(${name})
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  gtest_discover_tests(${name} WORKING_DIRECTORY ${work} DISCOVERY_TIMEOUT 60 TEST_SUFFIX "${A_SUFFIX}")
  # The discovery hands a list given in its PROPERTIES on word by word, so that ENVIRONMENT would
  # keep only its first variable. The environment is set instead by a script ctest runs after
  # the discovery's, on the tests it found (<target>_TESTS); the bracket keeps the list whole.
  set(env "LC_ALL=C.UTF-8" "FPK_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set(envScript ${CMAKE_CURRENT_BINARY_DIR}/${name}_env.cmake)
  file(WRITE ${envScript}
    "if(${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==])\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${envScript})
endfunction()

# The sanitizer build compiles without optimisation; the numerical code's fast paths (split
# cells, register kernels, the inline exponential) are compiled differently with it, so the
# engine's and the decay model's tests also run from a copy built with -O2 (still sanitized).
# fpk_optimised(target...): adds -O2 to the targets.
function(fpk_optimised)
  foreach(t ${ARGN})
    if(TARGET ${t})
      target_compile_options(${t} PRIVATE -O2)
    endif()
  endforeach()
endfunction()

# fpk_python_test(name SCRIPT file PROGRAM target): runs `python3 file BIN_DIR SOURCE_DIR` in a
# scratch folder of its own (BIN_DIR: where the program is).
function(fpk_python_test name)
  if(NOT FPK_TESTS)
    return()
  endif()
  cmake_parse_arguments(A "" "SCRIPT;PROGRAM" "" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name}
    COMMAND ${Python3_EXECUTABLE} ${A_SCRIPT} $<TARGET_FILE_DIR:${A_PROGRAM}> ${CMAKE_SOURCE_DIR}
    WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "LC_ALL=C.UTF-8")
endfunction()
