list(APPEND MODULE_SOURCES
  Startup.h Startup.cpp
  MessageBox.h MessageBox.cpp
  PanelPassword.h PanelPassword.cpp)
# Password hashing (PBKDF2) comes from QtNetwork.
list(APPEND MODULE_PRIVATE_LINKS Qt6::Network)
# Start-up finds the shipped files in the source tree when no "resources"
# folder lies beside the executable.
set_source_files_properties(Startup.cpp PROPERTIES
  COMPILE_DEFINITIONS "VENDREL_SHIPPED_RESOURCES=\"${VENDREL_RESOURCES_DIR}\"")
