# libFuzzer target of the unit configuration reader (clang only). The engine's
# sources are built into it with the fuzzer's coverage instrumentation; the
# entry and the in-memory seams come from core/tests. Included at the end of
# KTCommon/CMakeLists.txt, where KTCOMMON_SOURCES is set.
#   ./KTCommon_config_fuzz -max_total_time=180 CORPUS_DIR KTCommon/core/fuzz/corpus
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_executable(KTCommon_config_fuzz ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/config_fuzz.cpp ${KTCOMMON_SOURCES})
  target_include_directories(KTCommon_config_fuzz PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/core/include ${CMAKE_CURRENT_SOURCE_DIR}/core/src
    ${CMAKE_CURRENT_SOURCE_DIR}/core/tests ${PROJECT_SOURCE_DIR}/UsbTether/include)
  target_compile_options(KTCommon_config_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(KTCommon_config_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(KTCommon_config_fuzz PRIVATE KTApi platform)
endif()
