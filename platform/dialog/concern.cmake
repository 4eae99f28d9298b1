# Tests of dialogs: templates, dialog units, modal and modeless runs, the
# dialog manager's keys, the colour and folder choosers.
file(GLOB PLATFORM_DIALOG_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/dialog/tests/*_test.cpp)
if(PLATFORM_DIALOG_TESTS)
  vardelin_add_test(NAME platform_dialog_tests SOURCES ${PLATFORM_DIALOG_TESTS} LIBS platform)
endif()
