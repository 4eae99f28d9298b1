# libFuzzer target of the unit configuration reader (clang only, the `fuzz` preset). The engine's
# sources are built into it with the fuzzer's coverage instrumentation; the
# entry and the in-memory seams come from core/tests. Included at the end of
# KTCommon/CMakeLists.txt, where KTCOMMON_SOURCES is set; it takes the engine
# library's include folders and libraries as they stand once every module joined.
#   build-fuzz/bin/KTCommon_config_fuzz -max_total_time=180 CORPUS_DIR KTCommon/core/fuzz/corpus
vardelin_add_fuzz(NAME KTCommon_config_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/config_fuzz.cpp ${KTCOMMON_SOURCES}
  INCLUDES $<TARGET_PROPERTY:KTCommon,INCLUDE_DIRECTORIES>
    ${CMAKE_CURRENT_SOURCE_DIR}/core/src ${CMAKE_CURRENT_SOURCE_DIR}/core/tests
  LIBS $<TARGET_PROPERTY:KTCommon,LINK_LIBRARIES>
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/corpus)
