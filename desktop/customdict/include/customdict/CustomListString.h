// List-string subclasses of the custom dictionaries: which line of an entry a
// result record shows in the list (and, for 410, the title head). Each
// override is the base operation with the differences its dictionary needs;
// every builder keeps to the size it is given.
#pragma once

#include "KTCommon/KTListString.h"

// clang-format off
/// Common helpers of the subclasses over the base's members.
class CCustomListStringBase : public CKTListString {
public:
    using CKTListString::CKTListString;

protected:
    /// Tag code of a line of the entry; 0xFFFF past its last line.
    unsigned short TagAt(unsigned long entryNo, unsigned short line);
    /// Decodes a line into out (kLineRoom codes); its tag code, 0xFFFF when there is none.
    unsigned short DecodeAt(unsigned long entryNo, unsigned short line, unsigned short* out);
    /// The rule object, or one that answers "no rules".
    CKTTagRuleSet* Rules();
    /// For a record of one line inside an entry (flag 0x40000): out emptied, true. Any other
    /// record: the base list line in out and its length in *length, false (also without room).
    bool StartLineRecord(const tagEntryInfo* record, unsigned short* out, unsigned int size,
                         unsigned short* length);
    /// Cleans work by the common rule and copies at most size - 1 codes into out; the length.
    unsigned short Finish(unsigned short* work, unsigned short* out, unsigned int size);
    /// The forward walk of dictionaries 385 and 410 from the record's line; the line to show
    /// and the last tag read (0xFFFF when the entry's lines ended).
    unsigned short WalkToListLine(const tagEntryInfo* record, unsigned short* lastTag);
};

class CCustomListString385 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString385() override;
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
};

class CCustomListString322 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString322() override;
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
};

class CCustomListString412 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString412() override;
    unsigned short GetIdxListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 4
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
    void ClearKanjiStr(unsigned short* s) override;                                                              // 21
    /// Inside GetIdxListStr the active language is used as it is.
    unsigned char Ime2CleanLangType(unsigned char inputKind) override;                                           // 32

private:
    bool m_bInIdxList = false;
};

class CCustomListString319 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString319() override;
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
};

class CCustomListString100 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString100() override;
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
};

class CCustomListString66 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString66() override;
    unsigned short GetPickJumpListStr(tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 14
};

class CCustomListString410 : public CCustomListStringBase {
public:
    using CCustomListStringBase::CCustomListStringBase;
    ~CCustomListString410() override;
    /// The icon mark only: 0xFF4E, the icon, 0xFF4F; 3.
    unsigned short GetTitleHeadStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 3
    unsigned short GetNormalListStr(const tagEntryInfo* record, unsigned short* out, unsigned int size) override; // 5
};
// clang-format on
