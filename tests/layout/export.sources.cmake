# Tests of the document exports of a layout.
list(APPEND MODULE_SOURCES
  ../platform/OfficeTestUtil.h ../platform/OfficeTestUtil.cpp
  export/ExportTestSupport.h
  export/LabelsAndColorsTest.cpp
  export/WordLayoutExportTest.cpp
  export/SvgLayoutExportTest.cpp
  export/SvgDrawingTest.cpp
  export/LayoutDocumentExportTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::LIBZIP Qt6::Svg)
