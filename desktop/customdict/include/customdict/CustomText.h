// Entry-layout and mark-up rule subclasses of the custom dictionaries: where
// an entry's layout starts, the wrapping codes of two tag codes of 319, and
// the tag-line walks of 414, 100 and 587. Each override is the base
// operation with the differences its dictionary needs.
#pragma once

#include "KTCommon/KTTagRule.h"
#include "KTCommon/KTText.h"

// clang-format off
class CCustomCommText319 : public CKTCommText {
public:
    explicit CCustomCommText319(CKTProject* project) : CKTCommText(project) {}
    ~CCustomCommText319() override;
    /// Tag code 2 is wrapped in 0xFF02 ... 0xFF03 and tag code 0 in 0x002E ... 0x002F.
    int Append(WORD tag, DWORD entry, WORD line, WORD* lines, WORD style) override;               // 56
    int Insert(WORD tag, DWORD entry, WORD line, WORD endLine, WORD* lines, WORD style) override; // 57
};

/// The layout of 100 and 395: an example entry starts at its own line.
class CCustomCommText100 : public CKTCommText {
public:
    explicit CCustomCommText100(CKTProject* project) : CKTCommText(project) {}
    ~CCustomCommText100() override;
    void InitText(tagEntryInfo* entry) override;                                                  // 1
};

class CCustomCommText395 : public CCustomCommText100 {
public:
    using CCustomCommText100::CCustomCommText100;
    ~CCustomCommText395() override;
};

class CCustomCommText587 : public CKTCommText {
public:
    explicit CCustomCommText587(CKTProject* project) : CKTCommText(project) {}
    ~CCustomCommText587() override;
    /// A list-type-3 entry on a key line starts after the nearest tag-14 line above it.
    void InitText(tagEntryInfo* entry) override;                                                  // 1
};

class CCustomTagRule414 : public CKTTagRule {
public:
    using CKTTagRule::CKTTagRule;
    ~CCustomTagRule414() override;
    /// An example-entry walk passes over the lines of domain 7.
    WORD GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override;  // 2
    WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override;  // 3
};

class CCustomTagRule100 : public CKTTagRule {
public:
    using CKTTagRule::CKTTagRule;
    ~CCustomTagRule100() override;
    /// A backward example-entry walk from a tag-15 line finds nothing.
    WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override;  // 3
};

class CCustomTagRule587 : public CKTTagRule {
public:
    using CKTTagRule::CKTTagRule;
    ~CCustomTagRule587() override;
    WORD GetNextTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override;  // 2
    WORD GetPrevTagLine(WORD kind, DWORD* entry, WORD* line, WORD* flag, WORD* out) override;  // 3
};
// clang-format on
