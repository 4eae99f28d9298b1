# Dictionary data file builder: library for tests and the unit-image builder,
# program for developers.
add_library(toolsdictbuild STATIC
  ${CMAKE_CURRENT_LIST_DIR}/src/DictBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/src/DictSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SampleSource.cpp ${CMAKE_CURRENT_LIST_DIR}/src/IndexBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/MenuBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/src/MultiIndexBuild.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SpellIndexBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExampleIndexBuilder.cpp ${CMAKE_CURRENT_LIST_DIR}/src/RuleSource.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/SoundArea.cpp ${CMAKE_CURRENT_LIST_DIR}/src/UnicodeCodes.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/Transliterate.cpp)
target_include_directories(toolsdictbuild PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${PROJECT_SOURCE_DIR}/KTCommon/search/include ${PROJECT_SOURCE_DIR}/KTCommon/text/include
  ${PROJECT_SOURCE_DIR}/KTCommon/Mp3Player/include)
target_include_directories(toolsdictbuild PRIVATE ${PROJECT_SOURCE_DIR}/KTCommon/core/include)
target_link_libraries(toolsdictbuild PUBLIC platform KTApi vardelincli)

add_executable(vardelin-dictbuild ${CMAKE_CURRENT_LIST_DIR}/src/dictbuild_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/dictbuild_multi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/src/ExampleIndexOptions.cpp ${CMAKE_CURRENT_LIST_DIR}/src/dictbuild_items.cpp)
target_link_libraries(vardelin-dictbuild PRIVATE toolsdictbuild toolsbmfont toolsconfig
  toolsfonttables vardelincli)

vardelin_add_test(NAME tools_dictbuild_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/DictBuilder_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/tests/SoundArea_test.cpp LIBS toolsdictbuild)
target_include_directories(tools_dictbuild_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(tools_dictbuild_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(tools_dictbuild_tests vardelin-dictbuild)

vardelin_add_test(NAME tools_indexbuild_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/IndexBuilder_test.cpp LIBS toolsdictbuild)
target_compile_definitions(tools_indexbuild_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(tools_indexbuild_tests vardelin-dictbuild)
