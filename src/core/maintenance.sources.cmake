list(APPEND MODULE_SOURCES CMDMaintenance.cpp)
