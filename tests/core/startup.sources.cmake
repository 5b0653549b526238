list(APPEND MODULE_SOURCES StartupTest.cpp UniMsgBoxTest.cpp PanelPasswordTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS Qt6::Test)
