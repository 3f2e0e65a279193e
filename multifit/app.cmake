# The multifit program: files, class loading, the frame state shared with the batch mode, the
# menu program and --batch.
fpk_library(multifit_core
  SOURCES files.cpp loadclass.cpp core.cpp batch.cpp curvelist.cpp techplot.cpp results.cpp rateplot.cpp
  LIBS multifit_curves kinetics common_dec fitcore plotcore figure)
fpk_library(multifit_app
  SOURCES app.cpp startvalues.cpp curvewindow.cpp multiplot.cpp overview.cpp
  LIBS multifit_core kinetics common_dialog common_graph kit kit_graph)
fpk_program(multifit SOURCES main.cpp LIBS multifit_app multifit_fit common_graph figure_plugin)

fpk_test(multifit_core_test
  SOURCES files_test.cpp loadclass_test.cpp core_test.cpp techplot_test.cpp rateplot_test.cpp
  LIBS multifit_core common_sim)
fpk_test(multifit_app_test
  SOURCES app_test.cpp
  LIBS multifit_app multifit_fit common_sim figure_cairo)
fpk_test(multifit_list_test
  SOURCES curvelist_test.cpp
  LIBS multifit_app)
fpk_test(multifit_plot_test
  SOURCES multiplot_test.cpp overview_test.cpp
  LIBS multifit_app common_sim)

# The real binary in a real terminal (tmux), as a person would use it.
if(FPK_TESTS)
  add_test(NAME multifit_e2e
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/e2e_test.sh $<TARGET_FILE_DIR:multifit> ${CMAKE_CURRENT_SOURCE_DIR}/testdata)
  # Run with settings a caller may have exported: the script keeps them from the program.
  set_tests_properties(multifit_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 90
    ENVIRONMENT "LC_ALL=C.UTF-8;FPK_KEYS=/nonexistent/keys;FPK_CLOCK=fake")
endif()
fpk_test(multifit_e2e_plot_test SOURCES e2e_plot_test.cpp LIBS kit_tmux)
if(TARGET multifit_e2e_plot_test)
  add_dependencies(multifit_e2e_plot_test multifit)
endif()

# The CSV tables beside the dump lines, read by Python's csv module.
fpk_python_test(multifit_csv SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/csv_test.py PROGRAM multifit)
