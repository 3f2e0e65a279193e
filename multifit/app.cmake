# The multifit program: files, class loading, the frame state shared with the batch mode, the
# menu program and --batch.
fpk_library(multifit_core
  SOURCES files.cpp loadclass.cpp core.cpp batch.cpp
  LIBS multifit_curves common_dec fitcore plotcore)
fpk_library(multifit_app
  SOURCES app.cpp startvalues.cpp
  LIBS multifit_core common_dialog kit kit_graph)
fpk_program(multifit SOURCES main.cpp LIBS multifit_app multifit_fit)

fpk_test(multifit_core_test
  SOURCES files_test.cpp loadclass_test.cpp core_test.cpp
  LIBS multifit_core common_sim)
fpk_test(multifit_app_test
  SOURCES app_test.cpp
  LIBS multifit_app multifit_fit common_sim)
