list(APPEND MODULE_SOURCES DataComboTest.cpp FormUtilitiesTest.cpp LangCaptionTest.cpp)
