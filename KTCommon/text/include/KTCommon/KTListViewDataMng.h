// CKTListViewDataMng: the model behind the headword list pane. It pulls the
// results of the current search as tagEntryInfo records, one record per list
// line, keeps a window of at most 120 consecutive lines (TKTListUnit), builds
// each line's columns (card mark, dictionary icon, list string, spelling-check
// hint) when the line is fetched (a line that cannot be read ends the list like
// a failed fetch), draws lines on the caller's canvas, and
// saves and restores its position in a jump-history record.
//
// Lines are addressed by an index counted from the first line the model ever
// produced for the current search (index 0); a line fetched in front of line 0
// becomes the new line 0 and every index moves up by one. An index outside the
// cached window answers null (GetEntryInfo) or 0 (IsValidLine, DispListLine).
//
// The list pane calls the model by slot, so the slot order is kept.
#pragma once

#include "KTCommon/KTSearch.h"
#include "platform/types.h"

#include <deque>
#include <string>

class CKTProject;
class CKTDictionary;
class CCanvas;
class TKTHistUnit;

/// One cached list line.
struct TKTListUnit {
    WORD FileNo = 0xFFFF;   // file number of the entry's dictionary
    tagEntryInfo EntryInfo; // the search record, copied
    BYTE ColumnCount = 0;   // columns built (1-4); 1 also marks a spelling-check hint line
    BYTE Built = 0;         // 1 once the columns were built; 2 when the line could not be read
    std::basic_string<WORD> Columns[4]; // column texts, empty until built
};

// clang-format off
class CKTListViewDataMng {
public:
    /// Most lines held at once.
    static constexpr std::size_t kCacheLines = 120;
    /// TKTListUnit::Built of a line whose text could not be read (no text, or cut off).
    static constexpr BYTE kUnreadable = 2;

    explicit CKTListViewDataMng(CKTProject* project);
    CKTListViewDataMng(const CKTListViewDataMng&) = delete;
    CKTListViewDataMng& operator=(const CKTListViewDataMng&) = delete;

    virtual ~CKTListViewDataMng();                                                              // 0
    /// The search has ended: builds the first window; the line count (0 on failure).
    virtual unsigned long OnSearchEnd(int* pFirstRow, int* pCount, int nPageLines);             // 1
    /// Stores the state; 0 also empties the cache.
    virtual void SetListState(unsigned short state);                                            // 2
    /// Lines known so far.
    virtual int GetItemCount() const;                                                           // 3
    virtual unsigned short GetDictID();                                                         // 4
    /// Binds the dictionary and the search (not owned); empties the cache.
    virtual void InitObject(unsigned short dictID, CKTSearch* search);                          // 5
    /// Appends the line after the last cached one; 1, or 0 at the end.
    virtual int GetNextLine(int index, int* pAdded, int* pCount);                               // 6
    /// Appends up to a page of lines; 1 when lines were added.
    virtual int GetNextPage(int lastIndex, int* pAdded, int* pCount, int nPageLines);           // 7
    /// Prepends the line before the first cached one; 1, or 0 at the beginning.
    virtual int GetPrevLine(int index, int* pAdded, int* pCount);                               // 8
    /// Prepends up to a page of lines; 1 when lines were added.
    virtual int GetPrevPage(int index, int* pAdded, int* pCount, int nPageLines);               // 9
    /// Draws one line at row y; the index drawn when it moved, else 0.
    virtual int DispListLine(CCanvas* canvas, int index, unsigned short y, unsigned short lineHeight); // 10
    /// Draws consecutive lines; the first index moved to, else 0.
    virtual int DispListPage(CCanvas* canvas, int firstIndex, unsigned short y, unsigned short nLines, unsigned short lineHeight); // 11
    /// The cached record of a line; null outside the cached window.
    virtual tagEntryInfo* GetEntryInfo(int index);                                              // 12
    /// 0 for a spelling-check hint line or a line outside the window, else 1.
    virtual int IsValidLine(int index);                                                         // 13
    /// Stores the list position into a jump-history record; 1.
    virtual int SaveHistory(TKTHistUnit* unit);                                                 // 14
    /// Rebuilds the list at a stored position; 1.
    virtual int RestoreHistory(TKTHistUnit* unit);                                              // 15

    /// Draws a column's text (colour marks and style codes honoured); the advance.
    int TextOutput(CCanvas* canvas, const unsigned short* text, unsigned long fileNo, unsigned long style);
    /// Draws a colour span [from, to); the advance.
    int DrawColorText(CCanvas* canvas, const unsigned short* from, const unsigned short* to, unsigned long fileNo, unsigned long style, int span);

    // Our own read-only views for tests and tools.
    int GetFirstLine() const { return m_FirstLine; }
    int GetLastLine() const { return m_LastLine; }
    std::size_t GetCachedLines() const { return m_Cache.size(); }
    int IsAtEnd() const { return m_bAtEnd; }
    int IsAtBegin() const { return m_bAtBegin; }
    unsigned short GetListKind() const { return m_ListKind; }
    CKTSearch* GetSearch() const { return m_pSearch; }
    /// The cached unit of a line with its columns built; null outside the window or when the
    /// line could not be read.
    const TKTListUnit* GetBuiltUnit(int index);
    /// 1 when the list of the current search ended early at a result whose line could not be
    /// read (the dictionary's data is damaged there), else 0.
    int IsReadFailed() const { return m_bReadFailed; }
    /// What the read failure met: the data file and the entry whose list line cannot be read
    /// (also recorded as the dictionary's damaged data); empty while IsReadFailed is 0.
    const std::string& GetReadFault() const { return m_ReadFault; }
    /// Left edges of the drawn columns of the line for font height h (-1: not drawn).
    void ColumnEdges(const TKTListUnit& unit, int h, int edges[4]) const;

protected:
    virtual int InitListData(int* pFirstRow, int* pCount, int nPageLines);                      // 16
    virtual void GetOneListData(TKTListUnit* unit, tagEntryInfo* record);                      // 17
    virtual void CheckOneListData(TKTListUnit* unit);                                           // 18
    virtual void CheckCacheSize(unsigned short appended);                                       // 19
    virtual void EmptySelf();                                                                   // 20
    virtual int GetNextLine_try(int index, int* pAdded, int* pCount);                           // 21
    virtual int GetNextPage_try(int lastIndex, int* pAdded, int* pCount, int nPageLines);       // 22
    virtual int GetPrevLine_try(int index, int* pAdded, int* pCount);                           // 23
    virtual int GetPrevPage_try(int index, int* pAdded, int* pCount, int nPageLines);           // 24
    virtual int IsValidLine_try(int index);                                                     // 25

    /// Called after a unit is appended; does nothing.
    void DumpTextLineInfo(TKTListUnit*) {}

    unsigned short m_DictID;
    unsigned short m_ListKind;
    short m_ListState;
    CKTSearch* m_pSearch;
    CKTDictionary* m_pDictionary;
    CKTProject* m_pProject;
    int m_LineCount;
    int m_FirstLine;
    int m_LastLine;
    int m_bAtEnd;
    int m_bAtBegin;
    std::deque<TKTListUnit*> m_Cache;

private:
    TKTListUnit* NewUnit(tagEntryInfo* record);
    /// A unit for the record with its columns built; null (and the read-failed mark) when its
    /// line could not be read.
    TKTListUnit* NewReadUnit(tagEntryInfo* record);
    int m_bReadFailed = 0; // see IsReadFailed
    std::string m_ReadFault; // see GetReadFault
    TKTListUnit* UnitAt(int index);
    bool SoftState() const;
};
// clang-format on
