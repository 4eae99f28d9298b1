# vardelin-dumpview: reads a screen dump of the program's automatic test mode
# and writes its frames as gray PNG files (the dump's layout: desktop/TestDump.h).
find_package(PNG REQUIRED)
add_executable(vardelin-dumpview ${CMAKE_CURRENT_LIST_DIR}/src/dumpview_main.cpp)
target_include_directories(vardelin-dumpview PRIVATE ${PROJECT_SOURCE_DIR}/desktop/include)
target_link_libraries(vardelin-dumpview PRIVATE vardelincli PNG::PNG)
