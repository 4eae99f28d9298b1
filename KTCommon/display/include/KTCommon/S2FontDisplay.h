// CS2FontDisplay: the glyph server of cards of the S2 family, one per process.
// The engine root makes it beside the other glyph servers; what it offers is
// the pictures item and the icons item of an S2 card's data files.
#pragma once

#include "platform/types.h"

#include <vector>

class CKTProject;

class CS2FontDisplay {
public:
    /// The one object, made on the first call.
    static CS2FontDisplay* GetDefaultObject(CKTProject* project);

    /// Picture n of a data file's pictures item: packed pictures unpacked to 1-bit rows
    /// (width and height set), unpacked ones as their stored bytes; 0, or -1 when there is no
    /// such picture or it is corrupt.
    int S2GetBitmapData(WORD fileNo, DWORD n, std::vector<BYTE>& out, WORD* width, WORD* height);
    /// Address of a data file's icons item (item 8); 0 for the files of ID 4105 and 4107;
    /// -1 when absent.
    DWORD GetIconAddr(WORD fileNo);

private:
    explicit CS2FontDisplay(CKTProject* project) : m_pProject(project) {}
    CKTProject* m_pProject;
};
