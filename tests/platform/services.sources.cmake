list(APPEND MODULE_SOURCES LocalHttpServer.h ZipArchiveTest.cpp HttpClientTest.cpp)
