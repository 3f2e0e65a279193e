# The hardware unit (calibration table, cards through the port interface, timer) and, in sim/,
# the simulated lab behind it.
fpk_library(acquire_hw
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calib.cpp ${CMAKE_CURRENT_LIST_DIR}/ports.cpp
          ${CMAKE_CURRENT_LIST_DIR}/hardware.cpp ${CMAKE_CURRENT_LIST_DIR}/timer.cpp
          ${CMAKE_CURRENT_LIST_DIR}/sweeps.cpp
  LIBS common_dec kit)
target_compile_definitions(acquire_hw PRIVATE FPK_EXAMPLES_DIR="${CMAKE_SOURCE_DIR}/examples/")
fpk_test(acquire_hw_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/calib_test.cpp ${CMAKE_CURRENT_LIST_DIR}/hardware_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/timer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/sweeps_test.cpp
  LIBS acquire_hw)
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/sim ${CMAKE_CURRENT_BINARY_DIR}/sim)

# The gas mixture on the hardware unit: vapour pressures, actual and target flows, EinstKonz.
fpk_library(acquire_gas
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/gasmix.cpp ${CMAKE_CURRENT_LIST_DIR}/gasshow.cpp
  LIBS acquire_hw common_dialog)
fpk_test(acquire_gas_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/gasmix_test.cpp LIBS acquire_gas acquire_sim)
