list(APPEND MODULE_SOURCES
  Chain2Support.h Chain2Support.cpp
  LateUpgradeStepsTest.cpp
  QBankUpgradeTest.cpp
  SettingsCatalogueTest.cpp)
