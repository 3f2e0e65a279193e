# The kinetic fits of multifit: position lists, evaluator, eFit/kFit/ug-fit driver, result texts.
fpk_library(multifit_fit
  SOURCES kfitlists.cpp kfiteval.cpp kfitout.cpp kfitug.cpp globalfit.cpp
  LIBS multifit_curves kinetics fitcore common_dec)
fpk_test(multifit_fit_test
  SOURCES kfitlists_test.cpp kfitout_test.cpp kfitug_test.cpp globalfit_test.cpp
  LIBS multifit_fit common_sim)
