# Tables the program creates on a server connection.
list(APPEND MODULE_SOURCES
  server/ServerTables.h server/ServerTables.cpp
  server/ServerTableDef.h server/ServerTableDef.cpp
  server/ReadDataTables.cpp
  server/OnlineTestTables.cpp)
