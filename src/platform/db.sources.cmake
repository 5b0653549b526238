list(APPEND MODULE_SOURCES
  Error.h
  Errors.h
  ProgressObserver.h
  db/AccessTableDefinition.h db/AccessTableDefinition.cpp
  db/Connection.h db/Connection.cpp
  db/Recordset.h db/Recordset.cpp
  db/SqlDialect.h db/SqlDialect.cpp
  db/TransactionGuard.h db/TransactionGuard.cpp
  db/FileUseLock.h db/FileUseLock.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::SQLITE3)
