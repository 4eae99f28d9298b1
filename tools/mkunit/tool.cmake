# Unit-image builder: library for tests, program for developers and scripts.
add_library(toolsmkunit STATIC ${CMAKE_CURRENT_LIST_DIR}/src/UnitImage.cpp)
target_include_directories(toolsmkunit PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(toolsmkunit PUBLIC toolsconfig KTCommon)

add_executable(vardelin-mkunit ${CMAKE_CURRENT_LIST_DIR}/src/mkunit_main.cpp)
target_link_libraries(vardelin-mkunit PRIVATE toolsmkunit vardelincli)

vardelin_add_test(NAME tools_mkunit_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/UnitImage_test.cpp LIBS toolsmkunit)
target_include_directories(tools_mkunit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(tools_mkunit_tests PRIVATE VARDELIN_MKUNIT="$<TARGET_FILE:vardelin-mkunit>")
add_dependencies(tools_mkunit_tests vardelin-mkunit)
