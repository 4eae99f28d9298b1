# The example search: a two-word search over a generated example index on an
# in-memory unit through the block cache, against a brute-force scan of the
# same examples in memory, in one run.
if(TARGET KTCommon AND TARGET toolsdictbuild)
  add_executable(vardelin-bench-andsearch ${CMAKE_CURRENT_LIST_DIR}/andsearch_bench.cpp)
  target_include_directories(vardelin-bench-andsearch PRIVATE
    ${PROJECT_SOURCE_DIR}/KTCommon/search/tests ${PROJECT_SOURCE_DIR}/KTCommon/core/tests/filecache)
  target_link_libraries(vardelin-bench-andsearch PRIVATE KTCommon toolsdictbuild vardelincli
    GTest::gtest)
endif()
