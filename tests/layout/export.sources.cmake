# Tests of the document exports of a layout.
list(APPEND MODULE_SOURCES
  ../platform/OfficeTestUtil.h ../platform/OfficeTestUtil.cpp
  export/ExportTestSupport.h
  export/LabelsAndColorsTest.cpp
  export/LayoutWordExportTest.cpp
  export/LayoutCorelExportTest.cpp
  export/LayoutDocumentExportTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::LIBZIP)
