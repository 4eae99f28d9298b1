# A unit lost at any exchange of a session, against the unit emulator in this
# process and the real transport: the connect phase (label e2e) and the whole
# fault matrix (label slow).
if(TARGET unitemu AND TARGET UsbTether)
  vardelin_add_test(NAME KTCommon_connect_loss_e2e_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/connect_loss_e2e_test.cpp
    LIBS KTCommon unitemu LABELS e2e)
  vardelin_add_test(NAME KTCommon_fault_matrix_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e/fault_matrix_slow_test.cpp
    LIBS KTCommon unitemu LABELS slow)
  foreach(target KTCommon_connect_loss_e2e_tests KTCommon_fault_matrix_tests)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
    add_dependencies(${target} UsbTether)
  endforeach()
endif()
