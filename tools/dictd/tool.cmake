# dictd dictionary converter: library for tests, program for scripts/demo-unit.
find_package(ZLIB REQUIRED)
add_library(toolsdictd STATIC ${CMAKE_CURRENT_LIST_DIR}/src/DictdConvert.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DictdExamples.cpp ${CMAKE_CURRENT_LIST_DIR}/src/DictdMarkup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/DictdReferences.cpp ${CMAKE_CURRENT_LIST_DIR}/src/DictdPictures.cpp)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
target_include_directories(toolsdictd PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(toolsdictd PUBLIC toolsdictbuild KTApi ZLIB::ZLIB)
target_link_libraries(toolsdictd PRIVATE JPEG::JPEG GIF::GIF)

add_executable(vardelin-dictd ${CMAKE_CURRENT_LIST_DIR}/src/dictd_main.cpp)
target_link_libraries(vardelin-dictd PRIVATE toolsdictd toolsconfig vardelincli)

vardelin_add_test(NAME tools_dictd_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DictdConvert_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/DictdExamples_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/DictdReferences_test.cpp LIBS toolsdictd JPEG::JPEG GIF::GIF)
target_compile_definitions(tools_dictd_tests PRIVATE
  VARDELIN_DICTD="$<TARGET_FILE:vardelin-dictd>" VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(tools_dictd_tests vardelin-dictd vardelin-dictbuild)
target_include_directories(tools_dictd_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
