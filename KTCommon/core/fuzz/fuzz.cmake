# libFuzzer target of the unit configuration reader (built in the clang `sanitize` build,
# `--preset fuzz`), over the engine compiled with coverage; the entry and the in-memory seams
# come from core/tests.
#   build-sanitize/bin/KTCommon_config_fuzz -max_total_time=180 CORPUS_DIR KTCommon/core/fuzz/corpus
vardelin_add_fuzz(NAME KTCommon_config_fuzz
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/config_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${CMAKE_CURRENT_SOURCE_DIR}/core/src ${CMAKE_CURRENT_SOURCE_DIR}/core/tests
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/core/fuzz/corpus)
