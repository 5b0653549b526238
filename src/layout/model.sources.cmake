list(APPEND MODULE_SOURCES
  SheetUnits.h SheetUnits.cpp
  SheetGeometry.h SheetGeometry.cpp
  LayoutModel.h LayoutModel.cpp
  SheetCanvas.h SheetCanvas.cpp
  SheetImage.h SheetImage.cpp
  SheetSettingsText.h SheetSettingsText.cpp
  CMOMR.h CMOMR.cpp
  CMOMRDrawing.cpp
  CMOMRSettings.cpp
  CMOMRLayouts.cpp
  CMOMRImage.cpp)
list(APPEND MODULE_PRIVATE_LINKS ${FREEIMAGE_LIBRARY})
