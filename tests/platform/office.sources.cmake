list(APPEND MODULE_SOURCES
  OfficeTestUtil.h OfficeTestUtil.cpp
  DocxDocumentTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::LIBZIP)
