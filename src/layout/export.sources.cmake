# Document exports of a layout: a word-processing document (.docx) and a drawing (SVG).
list(APPEND MODULE_SOURCES
  export/ExportSupport.h export/ExportSupport.cpp
  export/LayoutColors.h export/LayoutColors.cpp
  export/ExportLabels.h export/ExportLabels.cpp
  export/LayoutExportInput.h
  export/WordLayoutExport.h export/WordLayoutExport.cpp
  export/SvgDrawing.h export/SvgDrawing.cpp
  export/SvgLayoutExport.h export/SvgLayoutExport.cpp
  export/LayoutDocumentExport.h export/LayoutDocumentExport.cpp)
