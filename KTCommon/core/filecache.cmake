# Tests of the block cache (core/tests/filecache/KTFileCache*_test.cpp, in a
# folder of their own so that no other glob of core/tests takes them).
file(GLOB KTFILECACHE_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/tests/filecache/KTFileCache*_test.cpp)
list(FILTER KTFILECACHE_TESTS EXCLUDE REGEX "(Emulator|_e2e)_test\\.cpp$")
# With an in-memory unit file object.
vardelin_add_test(NAME KTFileCache_tests SOURCES ${KTFILECACHE_TESTS} LIBS KTCommon)
target_include_directories(KTFileCache_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/filecache)
# Against the unit emulator in this process and the real transport: page
# addressing and user files (fast: unit label), and a unit lost mid-read (e2e).
if(TARGET unitemu AND TARGET UsbTether)
  vardelin_add_test(NAME KTFileCache_unit_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filecache/KTFileCacheEmulator_test.cpp LIBS KTCommon unitemu)
  vardelin_add_test(NAME KTFileCache_e2e_tests
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/filecache/KTFileCacheLostUnit_e2e_test.cpp LIBS KTCommon unitemu
    LABELS e2e)
  foreach(target KTFileCache_unit_tests KTFileCache_e2e_tests)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/filecache)
    add_dependencies(${target} UsbTether)
  endforeach()
endif()
