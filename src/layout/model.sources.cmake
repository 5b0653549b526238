list(APPEND MODULE_SOURCES
  SheetUnits.h SheetUnits.cpp
  SheetGeometry.h SheetGeometry.cpp
  LayoutModel.h LayoutModel.cpp
  SheetCanvas.h SheetCanvas.cpp
  SheetImage.h SheetImage.cpp
  LayoutValidation.h LayoutValidation.cpp
  SheetSettingsText.h SheetSettingsText.cpp
  SheetDrawing.h SheetDrawing.cpp
  SheetSettingsStore.h SheetSettingsStore.cpp
  BuiltInLayouts.h BuiltInLayouts.cpp
  ImageRotation.h ImageRotation.cpp)
list(APPEND MODULE_PRIVATE_LINKS ${FREEIMAGE_LIBRARY})
