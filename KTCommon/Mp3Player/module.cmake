# Pronunciation player: tests (label unit), the decoder's fuzz target and the
# fixtures made at test time from Debian tools (cached in the build folder).
set(MP3_DIR ${CMAKE_CURRENT_SOURCE_DIR}/Mp3Player)
file(GLOB MP3_TESTS CONFIGURE_DEPENDS ${MP3_DIR}/tests/*_test.cpp)
list(FILTER MP3_TESTS EXCLUDE REGEX "Unit_test\\.cpp$")
vardelin_test_apart(${MP3_DIR}/tests/Mp3Golden_test.cpp)
vardelin_add_test(NAME Mp3Player_tests SOURCES ${MP3_TESTS} ${MP3_DIR}/tests/Mp3TestSupport.cpp
  ${MP3_DIR}/tests/Mp3FrameWriter.cpp
  LIBS KTCommon)
target_include_directories(Mp3Player_tests PRIVATE ${MP3_DIR}/tests ${MP3_DIR}/src tests)
target_compile_definitions(Mp3Player_tests PRIVATE
  MP3_FIXTURE_SCRIPT="${MP3_DIR}/tests/make-fixtures.sh"
  MP3_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/mp3-fixtures"
  MP3_CORPUS_DIR="${MP3_DIR}/fuzz/corpus")

# The player end to end against the unit emulator in this process and the
# real transport (fast: unit label).
if(TARGET unitemu AND TARGET UsbTether)
  vardelin_add_test(NAME Mp3Player_unit_tests
    SOURCES ${MP3_DIR}/tests/Mp3PlayerUnit_test.cpp ${MP3_DIR}/tests/Mp3TestSupport.cpp
    LIBS KTCommon unitemu)
  target_include_directories(Mp3Player_unit_tests PRIVATE ${MP3_DIR}/tests
    ${PROJECT_SOURCE_DIR}/KTCommon/search/tests ${PROJECT_SOURCE_DIR}/KTCommon/core/tests/filecache)
  target_compile_definitions(Mp3Player_unit_tests PRIVATE
    MP3_FIXTURE_SCRIPT="${MP3_DIR}/tests/make-fixtures.sh"
    MP3_FIXTURE_DIR="${CMAKE_CURRENT_BINARY_DIR}/mp3-fixtures")
  add_dependencies(Mp3Player_unit_tests UsbTether)
endif()

# Fuzz target of the frame reader and Layer III decoder (clang only), over the
# engine compiled with coverage.
vardelin_add_fuzz(NAME Mp3Player_fuzz SOURCES ${MP3_DIR}/fuzz/Mp3Fuzz.cpp
  INSTRUMENTED KTCommon INCLUDES ${MP3_DIR}/tests ${MP3_DIR}/src CORPUS ${MP3_DIR}/fuzz/corpus)
