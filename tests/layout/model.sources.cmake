list(APPEND MODULE_SOURCES
  SheetUnitsTest.cpp
  SheetDrawingTest.cpp
  SheetSettingsStoreTest.cpp
  BuiltInLayoutsTest.cpp
  SheetImageTest.cpp
  LayoutValidationTest.cpp
  ImageRotationTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS ${FREEIMAGE_LIBRARY})
