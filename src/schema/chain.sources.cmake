# Schema check, upgrade driver, the version-10 base schema and steps 11 to 58.
list(APPEND MODULE_SOURCES
  SchemaUpgrader.h SchemaUpgrader.cpp
  BaseSchema.h BaseSchema.cpp
  StepHelpers.h StepHelpers.cpp
  UpgradeStep.h
  UpgradeSteps11to26.cpp
  UpgradeSteps27to58.cpp
  ${VENDREL_RESOURCES_DIR}/schema/schema.qrc)
# The base schema is compiled in as a Qt resource.
set(CMAKE_AUTORCC ON)
