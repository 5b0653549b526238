list(APPEND MODULE_SOURCES
  FormRecordsTest.cpp
  LanguageTest.cpp
  RegistryTest.cpp
  ScramblerTest.cpp
  UtilitiesTest.cpp
  ZipPostTest.cpp)
