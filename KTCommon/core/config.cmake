# Tests of the unit configuration (profile reader, descriptions, dictionary
# sections, search configuration, clean-list rules, user settings, icon table).
# Included at the end of KTCommon/CMakeLists.txt.
file(GLOB KTCONFIG_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/*_test.cpp)
vardelin_add_test(NAME KTCommon_config_tests SOURCES ${KTCONFIG_TESTS} LIBS KTCommon)
target_include_directories(KTCommon_config_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/core/tests)

# Against the unit emulator and the real transport, with a configuration written by
# the tools' writer (label e2e).
if(TARGET unitemu AND TARGET UsbTether AND EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
  vardelin_add_test(NAME KTCommon_config_e2e_tests
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/e2e/Config_e2e_test.cpp
    LIBS KTCommon unitemu toolsconfig LABELS e2e)
  target_include_directories(KTCommon_config_e2e_tests PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/core/tests ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
  add_dependencies(KTCommon_config_e2e_tests UsbTether)
endif()
