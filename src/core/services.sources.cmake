# Shared services of the core: language texts, remembered selections,
# registry, folder picker, scramblers, zip and post, utilities.
list(APPEND MODULE_SOURCES
  CMA.h CMA.cpp
  FolderPicker.h
  Language.h Language.cpp
  FormRecords.h FormRecords.cpp
  LastSelections.h LastSelections.cpp
  Scrambler.cpp
  Utilities.cpp
  ZipPost.cpp)
