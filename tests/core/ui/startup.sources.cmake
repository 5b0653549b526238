list(APPEND MODULE_SOURCES PasswordDialogTest.cpp ReferenceTextWindowTest.cpp WidgetMessagePresenterTest.cpp)
list(APPEND MODULE_PRIVATE_LINKS Qt6::Test)
