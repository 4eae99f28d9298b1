// CDictIconTable: the process-wide table of icon labels. A label of at most
// 15 characters stands for an icon code from 0xE101 upward; the outline font
// path draws such a code as a framed label. The configuration reader creates
// icons for the labels it finds in DictIcon values and binds dictionary IDs to
// them; the desktop program creates icons for its custom dictionaries. The
// table is cleared at every disconnection, so codes are given again from 0xE101.
// User-interface thread only; no locks.
#pragma once

#include <memory>
#include <vector>

#include "platform/types.h"

/// One icon: its code, the dictionary bound to it (0 until set) and its label.
struct TDictIconEntry {
    WORD m_Code = 0;
    WORD m_DictID = 0;
    WCHAR m_Label[16] = {}; // at most 15 units and a 0
};

class CDictIconTable {
public:
    /// First code handed out.
    static constexpr WORD kFirstCode = 0xE101;
    /// Last code handed out: icon codes stay inside the private icon range.
    static constexpr WORD kLastCode = 0xEFFF;

    /// The table, made on first use.
    static CDictIconTable& GetInstance();

    /// Code of a new icon for `label`; an empty table first gets the default label
    /// "ユーザー" (code 0xE101). 0xFFFF when no code is left.
    WORD CreateIcon(const WCHAR* label);
    /// Appends an icon with the next code and the first 15 units of `label`; its code, or 0xFFFF
    /// when no code is left.
    WORD AddIcon(const WCHAR* label);
    /// The entry of `code`, null when none.
    const TDictIconEntry* FindEntry(WORD code) const;
    /// The label of `code`, null when none.
    const WCHAR* FindLabel(WORD code) const;
    /// Binds `dictID` to the icon `code`; 1 when the code has an entry, else 0.
    int SetDictID(WORD code, WORD dictID);
    /// Frees every entry; the next code is 0xE101 again.
    void Clear();
    /// Number of entries.
    std::size_t GetCount() const { return m_Entries.size(); }

private:
    CDictIconTable() = default;
    std::vector<std::unique_ptr<TDictIconEntry>> m_Entries; // ascending code order
    WORD m_NextCode = kFirstCode;
};
