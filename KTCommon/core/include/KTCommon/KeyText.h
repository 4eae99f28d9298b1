// CKeyTextW: one item of the desktop program's verify-files table, a 32-bit
// key (the expected size of a unit file) with a UTF-16 text (the file's name).
#pragma once

#include "platform/types.h"

#include <string>

class CKeyTextW {
public:
    /// An item with this key and a copy of the text (null: empty).
    CKeyTextW(DWORD key, const WCHAR* text) : m_dwKey(key), m_strText(text ? text : u"") {}
    DWORD GetKey() const { return m_dwKey; }
    const WCHAR* GetText() const { return m_strText.c_str(); }

private:
    DWORD m_dwKey;
    std::u16string m_strText;
};

/// Whether two unit file names match: compared from their last characters backwards, the
/// shorter is entirely equal to the end of the longer, '/' and '\' counting as equal; an empty
/// name matches nothing.
bool KTFileNamesMatch(const WCHAR* a, const WCHAR* b);

class CKTProject;
/// The expected size of a unit file from the project's verify-files table (the first item
/// whose name matches); 0 when not listed or without a table.
DWORD KTVerifiedFileSize(CKTProject* project, const WCHAR* fileName);
