# Unicode font builder: library for tests, vardelin-mkucfont for unit images.
# FreeType renders the glyphs (a dependency of this tool and its tests only).
find_package(Freetype REQUIRED)

add_library(toolsucfont STATIC ${CMAKE_CURRENT_LIST_DIR}/src/UCFontBuilder.cpp)
target_include_directories(toolsucfont PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include
  ${PROJECT_SOURCE_DIR}/KTCommon/display/include)
target_link_libraries(toolsucfont PUBLIC Freetype::Freetype vardelincli)

add_executable(vardelin-mkucfont ${CMAKE_CURRENT_LIST_DIR}/src/mkucfont_main.cpp)
target_link_libraries(vardelin-mkucfont PRIVATE toolsucfont toolsbmfont toolsconfig toolsdictbuild
  vardelincli)
