# Shared services of the core's windows: language captions, data combos,
# form records, the folder dialog and form utilities.
list(APPEND MODULE_SOURCES
  DataCombo.h DataCombo.cpp
  DialogFolderPicker.h DialogFolderPicker.cpp
  FormUtilities.h FormUtilities.cpp
  LangCaption.h LangCaption.cpp)
