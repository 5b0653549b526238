# Tests of the tables made on a server connection.
list(APPEND MODULE_SOURCES
  server/ServerCatalog.h server/ServerCatalog.cpp
  server/ExpectedServerTables.cpp
  server/TableShapesTest.cpp
  server/ServerTablesTest.cpp
  server/ReadDataTablesTest.cpp
  server/OnlineTestTablesTest.cpp)
