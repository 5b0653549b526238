list(APPEND MODULE_SOURCES
  UpgradeTestSupport.h
  SchemaUpgraderTest.cpp
  EarlyStepsTest.cpp)
