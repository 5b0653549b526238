list(APPEND MODULE_SOURCES
  UpgradeTestSupport.h
  CMUTest.cpp
  EarlyStepsTest.cpp)
