list(APPEND MODULE_SOURCES
  Database.h Database.cpp DatabaseMaintenance.cpp
  ErrorLog.h ErrorLog.cpp
  ProgramSettings.h ProgramSettings.cpp
  InstallSettings.h InstallSettings.cpp
  MessagePresenter.h MessagePresenter.cpp
  RunState.h RunState.cpp)
