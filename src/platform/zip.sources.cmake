# Zip archives over libzip.
list(APPEND MODULE_SOURCES zip/ZipArchive.h zip/ZipArchive.cpp)
list(APPEND MODULE_PRIVATE_LINKS PkgConfig::LIBZIP)
