# Shared services of the core: language texts, remembered selections,
# registry, folder picker, scramblers, zip and post, utilities.
list(APPEND MODULE_SOURCES
  Registry.h Registry.cpp
  FolderPicker.h FolderPicker.cpp
  Language.h Language.cpp
  FormRecords.h FormRecords.cpp
  LastSelections.h LastSelections.cpp
  Scrambler.h Scrambler.cpp
  Utilities.h Utilities.cpp
  QuestionBankLocation.h QuestionBankLocation.cpp
  ZipFiles.h ZipFiles.cpp)
