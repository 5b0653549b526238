list(APPEND MODULE_SOURCES
  office/ZipPackageWriter.h office/ZipPackageWriter.cpp
  office/DocxDocument.h office/DocxDocument.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::LIBZIP)
