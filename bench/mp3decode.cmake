# Decoding time of the player's decoder against libmpg123 on the decoder's
# test fixtures (made in the build folder on first use); libmpg123 is linked
# by this benchmark only.
find_package(PkgConfig)
if(TARGET KTCommon AND PKG_CONFIG_FOUND)
  pkg_check_modules(MPG123 IMPORTED_TARGET libmpg123)
  if(MPG123_FOUND)
    set(MP3_TEST_DIR ${PROJECT_SOURCE_DIR}/KTCommon/Mp3Player/tests)
    add_executable(vardelin-bench-mp3 ${CMAKE_CURRENT_SOURCE_DIR}/mp3decode_bench.cpp ${MP3_TEST_DIR}/Mp3TestSupport.cpp)
    target_include_directories(vardelin-bench-mp3 PRIVATE ${MP3_TEST_DIR}
      ${PROJECT_SOURCE_DIR}/KTCommon/Mp3Player/src)
    target_link_libraries(vardelin-bench-mp3 PRIVATE KTCommon PkgConfig::MPG123 vardelincli)
    target_compile_definitions(vardelin-bench-mp3 PRIVATE
      MP3_FIXTURE_SCRIPT="${MP3_TEST_DIR}/make-fixtures.sh"
      MP3_FIXTURE_DIR="${PROJECT_BINARY_DIR}/KTCommon/mp3-fixtures")
  endif()
endif()
