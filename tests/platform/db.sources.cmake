list(APPEND MODULE_SOURCES RecordsetTest.cpp SqlDialectTest.cpp TransactionGuardTest.cpp)
