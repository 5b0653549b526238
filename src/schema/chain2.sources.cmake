list(APPEND MODULE_SOURCES
  UpgradeSteps59to94.cpp
  UpgradeSteps95to119.cpp
  QBankUpgrade.h QBankUpgrade.cpp)
