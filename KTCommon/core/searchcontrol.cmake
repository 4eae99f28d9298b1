# End-to-end test of search control: a unit image with a generated headword
# dictionary, served by the vardelin-unit program; the engine connects, loads
# the configuration and searches through SetActivedDict on its search thread.
# Included at the end of KTCommon/CMakeLists.txt.
if(TARGET unitemu AND TARGET UsbTether AND EXISTS ${PROJECT_SOURCE_DIR}/tools/mkunit/tool.cmake
   AND EXISTS ${PROJECT_SOURCE_DIR}/tools/dictbuild/tool.cmake)
  vardelin_add_test(NAME KTSearchControl_e2e_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/search/SearchControl_e2e_test.cpp
    LIBS KTCommon unitemu toolsmkunit toolsdictbuild LABELS e2e)
  target_include_directories(KTSearchControl_e2e_tests PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/tests/filecache ${CMAKE_CURRENT_LIST_DIR}/../search/tests)
  target_compile_definitions(KTSearchControl_e2e_tests PRIVATE
    VARDELIN_UNIT_PROGRAM="$<TARGET_FILE:vardelin-unit>")
  add_dependencies(KTSearchControl_e2e_tests UsbTether vardelin-unit)
endif()
