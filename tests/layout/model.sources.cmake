list(APPEND MODULE_SOURCES
  SheetUnitsTest.cpp
  DrawingTest.cpp
  SheetSettingsTest.cpp
  BuiltinLayoutsTest.cpp
  SheetImageTest.cpp
  RotateImageTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS ${FREEIMAGE_LIBRARY})
