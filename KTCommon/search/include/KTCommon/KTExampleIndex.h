// The headers of the example (AND), inflection and kanji-pick indexes as the
// readers of CKTSearchComm leave them (KTIndexHeaders.cpp): the example
// index's word list, its number tables and example records, the inflection
// index's word list and form tables. The layout is in ExampleIndexLayout.h.
//
// Every count, width and address here was checked when the header was read:
// widths are 0-8 nibbles (1-8 where a value must be read), the word list's
// geometry fits its key tables, and the example records lie inside the file.
#pragma once

#include "KTCommon/KTSearchComm.h"
#include "platform/types.h"

#include <array>

/// How one example record is read: record n lies at nibble n x (code + entry + line) from the
/// records' address (the code only when the records carry one).
struct tagPhsInfo {
    BYTE bHasCode = 0;      // records carry a code
    BYTE bCodeWidth = 0;    // the stored code-width byte (low nibble: nibbles of the field)
    BYTE bEntryNibs = 0;    // nibbles of the entry number
    BYTE bLineNibs = 0;     // nibbles of the line offset
    WORD wFileNo = 0xFFFF;  // file of the index
    DWORD dwRecordAddr = 0; // absolute address of record 0
    DWORD dwTotal = 0;      // records (= examples) of the index
    /// Nibbles of the code field of a record (0 without codes).
    int CodeNibs() const { return bHasCode ? (bCodeWidth & 15) : 0; }
    /// Nibbles of one record.
    int RecordNibs() const { return CodeNibs() + bEntryNibs + bLineNibs; }
};

/// The header-derived part of an example search's index state.
struct tagAndIndexHeader {
    /// The word list: file, header address, container values, the request's input language as
    /// key kind, the index kind, word count, key-table geometry, block data, reverse and
    /// postfix tables, mark tables, the code-pair table (languages other than 1 and 5).
    tagIndexInfo Words;
    BYTE bMultiIndex = 0;                   // the index lies in a multi-index file (M)
    DWORD dwValue5 = 0;                     // head value at 5 (the builder writes the word count)
    BYTE bListedDicts = 0;                  // dictionaries listed before the end mark (M = 1)
    std::array<WORD, 10> wDictIDs{};        // multi-index file: the dictionaries in file order
    std::array<DWORD, 10> dwDictExamples{}; // and the examples of each
    // Word-to-list-position table: W + 1 values (start of each word's examples, then the total).
    BYTE bWordPosPacking = 0; // 0 plain nibbles, 1 segment/offset, 2 step
    BYTE bWordPosParams[4]{};
    BYTE bWordPosNibs = 0;
    DWORD dwWordPosAddr = 0, dwWordPosScheme1 = 0, dwWordPosScheme2 = 0;
    // List-position-to-example table: the concatenated example lists.
    BYTE bPosExPacking = 0;
    BYTE bPosExParams[4]{};
    BYTE bPosExNibs = 0;
    DWORD dwPosExAddr = 0, dwPosExScheme1 = 0, dwPosExScheme2 = 0;
    BYTE bKept13[5]{};
    DWORD dwTotalExamples = 0;
    tagPhsInfo Phs; // the example records
    // Word-order data.
    BYTE bOrder = 0;       // present
    BYTE bItemOffNibs = 0; // nibbles of an example-to-item value
    BYTE bItemNibs = 0;    // nibbles of an item (W2)
    BYTE bStreamFlag = 0;  // items carry group and alternative marks
    BYTE bUserKept = 0;
    DWORD dwItemOffAddr = 0, dwItemsAddr = 0;
    DWORD dwKept96 = 0, dwKept104 = 0;
};

/// The header of an inflection index.
struct tagInflectionInfo {
    /// The word list (key kind 1): key tables, blocks, word count, pack width 2.
    tagIndexInfo Words;
    BYTE bEntryPacking[5]{}; // entry table packing and its parameters (plain: width first)
    DWORD dwEntryAddr = 0, dwScheme1Addr = 0, dwScheme2Addr = 0;
    BYTE bValueNibs = 0; // nibbles of a sum-table and block-table value
    BYTE bKept16 = 0;
    WORD wKept17 = 0;
    DWORD dwBlockTableCount = 0; // inflection blocks
    BYTE bHasLangTable = 0;
    DWORD dwInflBlockAddr = 0;  // blocks of the forms, one group length each
    DWORD dwBlockTableAddr = 0; // first form number of each inflection block
    DWORD dwSumTableAddr = 0;   // first form number of each word, then the total
    DWORD dwLangTableAddr = 0;  // one byte a word number
};
