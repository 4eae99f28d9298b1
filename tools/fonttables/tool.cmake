# Font table builders (table packages, external-image areas) and the Shift_JIS
# table generator: library for tests, program for developers.
add_library(toolsfonttables STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/FontTablesBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/src/SJisTableGen.cpp)
target_include_directories(toolsfonttables PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${PROJECT_SOURCE_DIR}/KTCommon/display/include)
target_link_libraries(toolsfonttables PUBLIC platform KTCommon vardelincli)

add_executable(vardelin-mkfonttables ${CMAKE_CURRENT_LIST_DIR}/src/mkfonttables_main.cpp)
target_link_libraries(vardelin-mkfonttables PRIVATE toolsfonttables vardelincli)
