# HTTP requests over libcurl.
list(APPEND MODULE_SOURCES net/HttpClient.h net/HttpClient.cpp)
list(APPEND MODULE_PRIVATE_LINKS CURL::libcurl)
