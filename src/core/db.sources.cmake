list(APPEND MODULE_SOURCES
  CMD.h CMD.cpp
  CMGEN.h CMGEN.cpp
  InstallSettings.h InstallSettings.cpp
  MessagePresenter.h MessagePresenter.cpp
  RunState.h RunState.cpp)
