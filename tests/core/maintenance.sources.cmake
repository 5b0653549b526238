list(APPEND MODULE_SOURCES CMDMaintenanceTest.cpp)
