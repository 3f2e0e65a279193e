# The kinetic fits of multifit: position lists, evaluator, eFit/kFit/ug-fit driver, result texts.
set(multifit_fit_sources kfitlists.cpp kfiteval.cpp kfitout.cpp kfitug.cpp globalfit.cpp)
set(multifit_fit_tests kfitlists_test.cpp kfitout_test.cpp kfitug_test.cpp globalfit_test.cpp kfitbg_test.cpp)
fpk_library(multifit_fit SOURCES ${multifit_fit_sources} LIBS multifit_curves kinetics fitcore common_dec)
fpk_test(multifit_fit_test SOURCES ${multifit_fit_tests} LIBS multifit_fit common_sim)

# The sanitizer build runs the fit tests once more compiled with -O2 (cmake/fpk.cmake), where the
# evaluator's split columns and the engine's fast paths run as in the program.
if(FPK_SANITIZE AND FPK_TESTS)
  fpk_library(multifit_fit_o2 SOURCES ${multifit_fit_sources} LIBS multifit_curves kinetics_o2 fitcore_o2 common_dec)
  fpk_test(multifit_fit_test_o2 SOURCES ${multifit_fit_tests} LIBS multifit_fit_o2 common_sim SUFFIX "/O2")
  fpk_optimised(multifit_fit_o2 multifit_fit_test_o2)
endif()
