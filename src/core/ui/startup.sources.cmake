list(APPEND MODULE_SOURCES
  PasswordDialog.h PasswordDialog.cpp
  ReferenceTextWindow.h ReferenceTextWindow.cpp)
