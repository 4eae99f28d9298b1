// The hand-written sources of the fixture unit's dictionaries: the mark-up
// rules every dictionary shares and the entries of the small dictionaries
// (dictionary 100 continues them with generated one-line entries).
#pragma once

#include "platform/types.h"

namespace customdicttest {

/// The twelve IDs and an ordinary dictionary's.
inline constexpr WORD kCustomIDs[] = {385, 322, 412, 333, 258, 319, 414, 100, 66, 587, 410, 395};
inline constexpr WORD kPlainID = 0x11;
inline constexpr DWORD kDict100Entries = 130240;

// Tags: 0-2 plain text, 3 title, 4 list, 5 headword, 6/7 domain 1, 8/9 domain 7, 10/11 domain
// 8 (an idiom block, attribute 16), 12 key line, 13-15 plain, 16/17 domain 4, 18 XML line.
inline const char kRules[] = "rules\n"
                             "domain 0xFFFF 0\ndomain 0x1 1\ndomain 0x402 2\ndomain 0 0\n"
                             "domain 0x20 0x20\ndomain 0 0\ndomain 0 0\ndomain 0x400 7\n"
                             "domain 0x10 16\n"
                             "rule 0 0x1\nrule 0 0x41\nrule 0 0x81\nrule 0 0x101\n"
                             "rule 0x101 0\nrule 0x201 0\nrule 0x107 0\nrule 0x207 0\n"
                             "rule 0x108 0\nrule 0x208 0\nrule 0 0x10000001\n"
                             "rule 0x104 0\nrule 0x204 0\nrule 0 0x201\n"
                             "map default: 0 0 0 1 2 3 4 5 6 7 8 9 10 0 0 0 11 12 13\n"
                             "domain-table: 0 0 0 0 0 0 0\n"
                             "end\n";

/// Entries shared by every small dictionary (numbers in the comments).
inline const char kEntries[] =
    // 0: a headword and a text line.
    "entry\n5|head zero\n1|text zero\n"
    // 1: a title, two plain lines, a list line.
    "entry\n3|Title one\n1|plain a\n1|plain b\n4|list one\n1|after\n"
    // 2: lines of tag codes 2 and 0.
    "entry\n5|head two\n2|two\n0|zero\n1|one\n"
    // 3: a tag-14 line 5 above a key line 9.
    "entry\n5|head three\n1|a\n1|b\n1|c\n1|d\n14|fourteen\n1|six\n1|seven\n1|eight\n"
    "12|key nine\n1|ten\n"
    // 4: a domain-7 block between two lines.
    "entry\n5|head four\n1|before\n8|\n1|inside\n9|\n1|behind\n"
    // 5: a line before any block, one in an idiom block, one in another block.
    "entry\n5|head five\n1|first\n10|\n1|in idiom\n11|\n6|\n1|in other\n7|\n"
    // 6: a title and plain lines without a list or XML line.
    "entry\n3|Title six\n1|plain six\n1|plain seven\n"
    // 7: a key line without a tag-14 line above it.
    "entry\n5|head seven\n12|key seven\n"
    // 8: a list line right above the headword line.
    "entry\n4|list eight\n5|head eight\n"
    // 9: a tag-15 line between two plain lines.
    "entry\n5|head nine\n1|a\n15|fifteen\n1|b\n"
    // 10: two lines inside a domain-1 block.
    "entry\n5|head ten\n6|\n1|in block\n1|also\n7|\n";

inline constexpr DWORD kSharedEntries = 11;

} // namespace customdicttest
