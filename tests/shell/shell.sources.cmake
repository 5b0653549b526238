list(APPEND MODULE_SOURCES
  ShellFixture.h ShellFixture.cpp
  HomeLayoutTest.cpp
  MainSettingsTest.cpp
  ModuleOpenerTest.cpp
  ShellMenusTest.cpp
  BackupTest.cpp
  MainWindowTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS Qt6::Test)
