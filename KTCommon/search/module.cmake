# Tests, fuzz target and benchmarks' helpers of the search module
# (dictionary data files). Included from KTCommon/CMakeLists.txt, where
# KTCOMMON_SOURCES is set.
set(SEARCH_DIR ${CMAKE_CURRENT_SOURCE_DIR}/search)
set(SEARCH_TEST_INCLUDES ${SEARCH_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR}/core/tests/filecache)

# Readers against hand-written files and built files, over an in-memory unit.
vardelin_add_test(NAME KTSearch_tests
  SOURCES ${SEARCH_DIR}/tests/DataMng_test.cpp ${SEARCH_DIR}/tests/DecodeDict_test.cpp
          ${SEARCH_DIR}/tests/DataFileRoundTrip_test.cpp ${SEARCH_DIR}/tests/DataFileGarbage_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearch_tests PRIVATE ${SEARCH_TEST_INCLUDES})

# Built files served by the unit emulator program, read through the real transport and cache.
if(TARGET unitemu AND TARGET UsbTether)
  vardelin_add_test(NAME KTSearch_e2e_tests
    SOURCES ${SEARCH_DIR}/tests/DataFileUnit_e2e_test.cpp
    LIBS KTCommon unitemu toolsdictbuild LABELS e2e)
  target_include_directories(KTSearch_e2e_tests PRIVATE ${SEARCH_TEST_INCLUDES})
  target_compile_definitions(KTSearch_e2e_tests PRIVATE
    VARDELIN_UNIT_PROGRAM="$<TARGET_FILE:vardelin-unit>")
  add_dependencies(KTSearch_e2e_tests UsbTether vardelin-unit)
endif()

# libFuzzer target of the data-file readers (clang only), over the engine compiled with coverage.
vardelin_add_fuzz(NAME KTSearch_datafile_fuzz
  SOURCES ${SEARCH_DIR}/fuzz/datafile_fuzz.cpp
  INSTRUMENTED KTCommon
  INCLUDES ${SEARCH_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${SEARCH_DIR}/fuzz/corpus)

# Headword indexes: shared index readers, header, number mappings, word decoding, kana
# comparison and input patterns, against hand-written vectors and built indexes.
vardelin_test_apart(${SEARCH_DIR}/tests/HeadwordIndexKanji_test.cpp
  ${SEARCH_DIR}/tests/SpellCheckSources_test.cpp)
vardelin_add_test(NAME KTSearchIndex_tests
  SOURCES ${SEARCH_DIR}/tests/SearchComm_test.cpp ${SEARCH_DIR}/tests/HeadwordIndex_test.cpp
          ${SEARCH_DIR}/tests/HeadwordIndexGarbage_test.cpp
          ${SEARCH_DIR}/tests/HeadwordIndexKanji_test.cpp ${SEARCH_DIR}/tests/HeadwordIndexMulti_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchIndex_tests PRIVATE ${SEARCH_TEST_INCLUDES})
# The kanji index is also built through vardelin-dictbuild's command line and read back.
target_compile_definitions(KTSearchIndex_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchIndex_tests vardelin-dictbuild)

# libFuzzer target of the index container and headword index readers (clang only); its entry
# is shared with HeadwordIndexGarbage_test.cpp.
vardelin_add_fuzz(NAME KTSearch_index_fuzz
  SOURCES ${SEARCH_DIR}/fuzz/index_fuzz.cpp
  INSTRUMENTED KTCommon toolsdictbuild
  INCLUDES ${SEARCH_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${SEARCH_DIR}/fuzz/index_corpus)

# Spelling-check tables, hint texts, phonetic distance and respellings; the spelling check over
# built Latin headword indexes and Japanese spelling indexes (library and command line), over
# the sources of a multi-dictionary request, with base forms from an inflection index and over
# a menu with a class filter.
vardelin_add_test(NAME KTSearchSpell_tests
  SOURCES ${SEARCH_DIR}/tests/SpellTables_test.cpp ${SEARCH_DIR}/tests/SpellCheck_test.cpp
    ${SEARCH_DIR}/tests/SpellCheckSources_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchSpell_tests PRIVATE ${SEARCH_TEST_INCLUDES}
  ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(KTSearchSpell_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchSpell_tests vardelin-dictbuild)

# The headword search walk: block masks and ranges, word tests, the record window, over built
# indexes on an in-memory unit (unit) and served by the unit emulator program (e2e).
vardelin_add_test(NAME KTSearchWalk_tests
  SOURCES ${SEARCH_DIR}/tests/HeadwordSearch_test.cpp ${SEARCH_DIR}/tests/NearestWord_test.cpp
    ${SEARCH_DIR}/tests/PinyinSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchWalk_tests PRIVATE ${SEARCH_TEST_INCLUDES})
if(TARGET unitemu AND TARGET UsbTether)
  vardelin_add_test(NAME KTSearchWalk_e2e_tests
    SOURCES ${SEARCH_DIR}/tests/HeadwordSearchUnit_e2e_test.cpp
    LIBS KTCommon unitemu toolsdictbuild LABELS e2e)
  target_include_directories(KTSearchWalk_e2e_tests PRIVATE ${SEARCH_TEST_INCLUDES})
  target_compile_definitions(KTSearchWalk_e2e_tests PRIVATE
    VARDELIN_UNIT_PROGRAM="$<TARGET_FILE:vardelin-unit>")
  add_dependencies(KTSearchWalk_e2e_tests UsbTether vardelin-unit)
endif()

# The example search: the in-order test, bit walks and filters on hand-made states, and the
# whole search over built example indexes on an in-memory unit against a brute-force filter.
vardelin_add_test(NAME KTSearchAnd_tests
  SOURCES ${SEARCH_DIR}/tests/AndSearchLogic_test.cpp ${SEARCH_DIR}/tests/AndSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchAnd_tests PRIVATE ${SEARCH_TEST_INCLUDES})

# The menu search over built menus on an in-memory unit, the menu builder's command line and
# garbage menus (the menu fuzz target's entry).
vardelin_add_test(NAME KTSearchMenu_tests
  SOURCES ${SEARCH_DIR}/tests/MenuSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchMenu_tests PRIVATE ${SEARCH_TEST_INCLUDES})
target_compile_definitions(KTSearchMenu_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchMenu_tests vardelin-dictbuild)

# libFuzzer target of the menu reader and the menu search (clang only); its entry is shared
# with MenuSearch_test.cpp.
vardelin_add_fuzz(NAME KTSearch_menu_fuzz
  SOURCES ${SEARCH_DIR}/fuzz/menu_fuzz.cpp
  INSTRUMENTED KTCommon toolsdictbuild
  INCLUDES ${SEARCH_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${SEARCH_DIR}/fuzz/menu_corpus)

# The multi-dictionary headword search: the merge of the system's and the card's multi-index
# files and user dictionaries, against a brute-force merge; word numbering of built indexes,
# with a shared word stored once a dictionary or once.
vardelin_add_test(NAME KTSearchMulti_tests
  SOURCES ${SEARCH_DIR}/tests/MultiSearch_test.cpp ${SEARCH_DIR}/tests/SharedWordRuns_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchMulti_tests PRIVATE ${SEARCH_TEST_INCLUDES}
  ${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_CURRENT_SOURCE_DIR}/core/include)
# The multi-index and user-dictionary files are also built through vardelin-dictbuild.
target_compile_definitions(KTSearchMulti_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchMulti_tests vardelin-dictbuild)

# Kanji input through kanji-pick maps: multi-index files and user dictionaries searched by the
# headword and the multi-dictionary search against a brute-force filter; the builder's options.
vardelin_add_test(NAME KTSearchKanjiPick_tests
  SOURCES ${SEARCH_DIR}/tests/KanjiPickSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchKanjiPick_tests PRIVATE ${SEARCH_TEST_INCLUDES}
  ${PROJECT_SOURCE_DIR}/tests/support ${CMAKE_CURRENT_SOURCE_DIR}/core/include)
target_compile_definitions(KTSearchKanjiPick_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchKanjiPick_tests vardelin-dictbuild)

# Example (AND), kanji-pick and inflection index headers: hand-written headers, built indexes
# read back, the builder's command line.
vardelin_add_test(NAME KTSearchExample_tests
  SOURCES ${SEARCH_DIR}/tests/ExampleIndex_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchExample_tests PRIVATE ${SEARCH_TEST_INCLUDES})
target_compile_definitions(KTSearchExample_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchExample_tests vardelin-dictbuild)

# The idiom and phrase search over built phrase and kanji phrase indexes; garbage input for the
# example, inflection, kanji-pick and kanji phrase index readers and the idiom search (the entry
# of the fuzz target below).
vardelin_add_test(NAME KTSearchIdiom_tests
  SOURCES ${SEARCH_DIR}/tests/IdiomSearch_test.cpp ${SEARCH_DIR}/tests/ExampleIndexGarbage_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchIdiom_tests PRIVATE ${SEARCH_TEST_INCLUDES})

# libFuzzer target of the example, inflection, kanji-pick and kanji phrase index readers and the
# idiom search (clang only); its entry is shared with ExampleIndexGarbage_test.cpp.
vardelin_add_fuzz(NAME KTSearch_example_fuzz
  SOURCES ${SEARCH_DIR}/fuzz/example_fuzz.cpp
  INSTRUMENTED KTCommon toolsdictbuild
  INCLUDES ${SEARCH_TEST_INCLUDES} ${CMAKE_CURRENT_SOURCE_DIR}/core/src
  CORPUS ${SEARCH_DIR}/fuzz/example_corpus)

# The demo unit's example, idiom and inflection indexes (label slow; skipped without the image).
vardelin_add_test(NAME KTSearchExampleDemo_tests
  SOURCES ${SEARCH_DIR}/tests/ExampleIndexDemo_slow_test.cpp
  LIBS KTCommon toolsdictbuild LABELS slow DEMO_UNIT)
target_include_directories(KTSearchExampleDemo_tests PRIVATE ${SEARCH_TEST_INCLUDES})
target_compile_definitions(KTSearchExampleDemo_tests PRIVATE VARDELIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VARDELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# A corruption sweep of the demo unit's index containers (bit flips, zeroed 4 KiB ranges)
# through the index and example fuzz entries (label slow; skipped without the image;
# VARDELIN_SWEEP_CASES sets the damaged copies of each container, default 24).
vardelin_add_test(NAME KTSearchDemoCorruption_tests
  SOURCES ${SEARCH_DIR}/tests/DemoCorruption_slow_test.cpp
  LIBS KTCommon toolsdictbuild LABELS slow DEMO_UNIT)
target_include_directories(KTSearchDemoCorruption_tests PRIVATE ${SEARCH_TEST_INCLUDES})
target_compile_definitions(KTSearchDemoCorruption_tests PRIVATE
  VARDELIN_BUILD_DIR="${CMAKE_BINARY_DIR}" VARDELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The example search on the demo unit (label slow; skipped without the image).
vardelin_add_test(NAME KTSearchAndDemo_tests
  SOURCES ${SEARCH_DIR}/tests/AndSearchDemo_slow_test.cpp
  LIBS KTCommon toolsdictbuild LABELS slow DEMO_UNIT)
target_include_directories(KTSearchAndDemo_tests PRIVATE ${SEARCH_TEST_INCLUDES})
target_compile_definitions(KTSearchAndDemo_tests PRIVATE VARDELIN_BUILD_DIR="${CMAKE_BINARY_DIR}"
  VARDELIN_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

# The multi-dictionary example search over built system, card and user sources on an in-memory
# unit against a brute-force filter of every source's examples.
vardelin_add_test(NAME KTSearchMultiExam_tests
  SOURCES ${SEARCH_DIR}/tests/MultiExamSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchMultiExam_tests PRIVATE ${SEARCH_TEST_INCLUDES}
  ${PROJECT_SOURCE_DIR}/tests/support)
# The multi-index file's example index is also built through vardelin-dictbuild.
target_compile_definitions(KTSearchMultiExam_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchMultiExam_tests vardelin-dictbuild)
# The Japanese example search over kana and kanji word indexes built by vardelin-dictbuild.
vardelin_add_test(NAME KTSearchJapExam_tests
  SOURCES ${SEARCH_DIR}/tests/JapExamSearch_test.cpp
  LIBS KTCommon toolsdictbuild)
target_include_directories(KTSearchJapExam_tests PRIVATE ${SEARCH_TEST_INCLUDES}
  ${PROJECT_SOURCE_DIR}/tests/support)
target_compile_definitions(KTSearchJapExam_tests PRIVATE
  VARDELIN_DICTBUILD="$<TARGET_FILE:vardelin-dictbuild>")
add_dependencies(KTSearchJapExam_tests vardelin-dictbuild)
