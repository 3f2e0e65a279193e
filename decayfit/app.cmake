# The decayfit program: frame, start-value screen, fit run, plots, files, Techplot and batch mode.
fpk_library(decayfit_files
  SOURCES textout.cpp envfile.cpp plotgeom.cpp batchargs.cpp tables.cpp techplot.cpp
  LIBS common_dec plotcore)
fpk_library(decayfit_plot
  SOURCES plot.cpp
  LIBS decayfit_files kit_graph)

fpk_test(decayfit_files_test
  SOURCES envfile_test.cpp plotgeom_test.cpp batchargs_test.cpp tables_test.cpp techplot_test.cpp
  LIBS decayfit_files)
fpk_test(decayfit_plot_test
  SOURCES plot_test.cpp
  LIBS decayfit_plot)

fpk_library(decayfit_core
  SOURCES fitcontext.cpp saving.cpp batch.cpp results.cpp
  LIBS decayfit_files decayfit_model)
fpk_library(decayfit_app
  SOURCES app.cpp fitrun.cpp techplot_action.cpp
  LIBS decayfit_core decayfit_plot common_dialog common_graph kit)
fpk_program(decayfit SOURCES main.cpp LIBS decayfit_app)

fpk_test(decayfit_batch_test
  SOURCES batch_test.cpp sample_test.cpp
  LIBS decayfit_core common_sim)
fpk_test(decayfit_app_test
  SOURCES app_test.cpp
  LIBS decayfit_app)

# The real binary in a real terminal (tmux), as a person would use it.
if(FPK_TESTS)
  add_test(NAME decayfit_e2e
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_test.sh $<TARGET_FILE_DIR:decayfit> ${CMAKE_CURRENT_SOURCE_DIR}/testdata)
  # Run with settings a caller may have exported: the script keeps them from the program.
  set_tests_properties(decayfit_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90
    ENVIRONMENT "LC_ALL=C.UTF-8;FPK_KEYS=/nonexistent/keys;FPK_CLOCK=fake")
endif()

# Ctrl+C and signals: the batch mode in-process and as a program, the menu program under tmux.
fpk_test(decayfit_signals_test
  SOURCES signals_test.cpp
  LIBS decayfit_core common_sim kit_tmux)
if(TARGET decayfit_signals_test)
  add_dependencies(decayfit_signals_test decayfit)
endif()

# The CSV table beside the result lines, read by Python's csv module.
fpk_python_test(decayfit_csv SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/csv_test.py PROGRAM decayfit)
