# Document exports of a layout: a word-processing document (.docx) and a drawing (SVG).
list(APPEND MODULE_SOURCES
  export/ExportSupport.h export/ExportSupport.cpp
  export/LayoutColors.h export/LayoutColors.cpp
  export/ExportLabels.h export/ExportLabels.cpp
  export/LayoutWordExport.h export/LayoutWordExport.cpp
  export/CorelDrawing.h export/CorelDrawing.cpp
  export/LayoutCorelExport.h export/LayoutCorelExport.cpp
  export/LayoutDocumentExport.h export/LayoutDocumentExport.cpp)
