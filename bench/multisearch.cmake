# The multi-dictionary headword search on the demo unit (scripts/demo-unit builds it): its
# multi-index file and user dictionary, against the unit emulator in this process through the
# real transport and the block cache.
if(TARGET KTCommon AND TARGET unitemu AND TARGET UsbTether AND TARGET toolsdictbuild)
  add_executable(vardelin-bench-multisearch ${CMAKE_CURRENT_LIST_DIR}/multisearch_bench.cpp)
  target_link_libraries(vardelin-bench-multisearch PRIVATE KTCommon unitemu toolsdictbuild
                        vardelincli)
  add_dependencies(vardelin-bench-multisearch UsbTether)
endif()
