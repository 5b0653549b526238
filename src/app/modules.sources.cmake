# The registry of module windows, filled for the modules built into the program.
list(APPEND MODULE_SOURCES RegisterModules.h RegisterModules.cpp)
list(APPEND MODULE_PRIVATE_LINKS vendrel_shell)
