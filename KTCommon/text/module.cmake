# Tests and fuzz target of the entry text module (mark-up rules, tag-line
# walks, control codes, colour marks). Included from KTCommon/CMakeLists.txt,
# where KTCOMMON_SOURCES is set.
set(TEXT_DIR ${CMAKE_CURRENT_SOURCE_DIR}/text)
set(TEXT_TEST_INCLUDES ${TEXT_DIR}/tests ${TEXT_DIR}/fuzz ${CMAKE_CURRENT_SOURCE_DIR}/search/tests
  ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/filecache)

# Rule tables against hand-written items and built data files on an in-memory unit, garbage
# items (the fuzz target's entry), the walks over fixtures, control codes and colour marks.
file(GLOB TEXT_TESTS CONFIGURE_DEPENDS ${TEXT_DIR}/tests/*_test.cpp)
vardelin_add_test(NAME KTText_tests SOURCES ${TEXT_TESTS} LIBS KTCommon toolsdictbuild toolsfonttables)
# Its files share helper names and support headers opened in different namespaces.
set_target_properties(KTText_tests PROPERTIES UNITY_BUILD OFF)
target_include_directories(KTText_tests PRIVATE ${TEXT_TEST_INCLUDES})

# libFuzzer target of the rule item reader (clang only); its entry is shared with
# TagRuleGarbage_test.cpp.
vardelin_add_fuzz(NAME KTText_tagrule_fuzz
  SOURCES ${TEXT_DIR}/fuzz/tagrule_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${TEXT_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${TEXT_DIR}/fuzz/corpus)

# libFuzzer target of the entry layout over one line of outside codes (clang only); its entry
# is shared with TextLayoutGarbage_test.cpp.
vardelin_add_fuzz(NAME KTText_layout_fuzz
  SOURCES ${TEXT_DIR}/fuzz/layout_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${TEXT_TEST_INCLUDES}
  CORPUS ${TEXT_DIR}/fuzz/corpus-layout)
# libFuzzer target of the word splitter over random display and Unicode code arrays (clang
# only); its entry is shared with SplitWord_test.cpp.
vardelin_add_fuzz(NAME KTText_splitword_fuzz
  SOURCES ${TEXT_DIR}/fuzz/splitword_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${TEXT_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${TEXT_DIR}/fuzz/split-corpus)
