// CKTRecordSearch: the search of the history and the word collection.
//
// It searches nothing itself: it walks the records the history proxy or the
// word-collection proxy holds (HistMemo.h) and hands them out one at a time
// as result records, so the result list shows them like any search's.
#pragma once

#include "KTCommon/KTSearch.h"
#include "platform/types.h"

class CProxy;

class CKTRecordSearch : public CKTSearch {
public:
    /// The process-wide object.
    static CKTSearch* GetDefaultObject();

    ~CKTRecordSearch() override = default;
    /// Dictionary ID 0xF009 selects the history, any other the word collection.
    void InitSearch(tagNormalSearchInfo* request) override;
    /// Counts the records of the selected list.
    void StartSearch() override;
    /// The record after `from` (the first for an empty `from`) into out[0]; 1, or 0 when none.
    unsigned long GetNextRecord(tagEntryInfo* out, tagEntryInfo* from,
                                unsigned short count) override;
    /// The record before `from` into out[0]; 1, or 0 when none.
    unsigned long GetPrevRecord(tagEntryInfo* out, tagEntryInfo* from,
                                unsigned short count) override;
    /// The count of the last StartSearch.
    unsigned long GetAndSearchSum() override { return m_dwCount; }
    /// Nothing.
    void msSetRectPosForFontLay8(tagEntryInfo* record) override { (void)record; }

    /// Whether the record is empty (dictionary ID 0xFFFF and entry number 0xFFFFFFFF).
    static int IsNull(const tagEntryInfo* record);

private:
    CProxy* Proxy();

    DWORD m_dwCount = 0;
    CProxy* m_pProxy = nullptr;
};
