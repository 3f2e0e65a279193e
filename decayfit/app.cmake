# The decayfit program: frame, start-value screen, fit run, plots, files, Techplot and batch mode.
fpk_library(decayfit_files
  SOURCES textout.cpp envfile.cpp plotgeom.cpp batchargs.cpp tables.cpp techplot.cpp
  LIBS common_dec)
fpk_library(decayfit_plot
  SOURCES plot.cpp
  LIBS decayfit_files kit_graph)

fpk_test(decayfit_files_test
  SOURCES envfile_test.cpp plotgeom_test.cpp batchargs_test.cpp tables_test.cpp techplot_test.cpp
  LIBS decayfit_files)
fpk_test(decayfit_plot_test
  SOURCES plot_test.cpp
  LIBS decayfit_plot)
