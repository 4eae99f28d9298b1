// A list model of known lines for the list pane's tests, in place of the
// engine's: the pane's moves, fetches and drawing can be checked line by line.
#pragma once

#include "KTCommon/Canvas.h"
#include "KTCommon/KTListViewDataMng.h"

#include <algorithm>
#include <vector>

/// A list of `total` lines fetched in pages as the pane asks; line `missing`
/// has no record. Each drawn line leaves a bar as wide as its index + 1 at
/// the left of its row, so the page's pixels tell which lines are drawn.
class CFakeListModel : public CKTListViewDataMng {
public:
    CFakeListModel(CKTProject* project, int total, int best, int missing = -1)
        : CKTListViewDataMng(project), m_total(total), m_best(best), m_missing(missing),
          m_records(static_cast<std::size_t>(total)) {
        for (int i = 0; i < total; ++i)
            m_records[static_cast<std::size_t>(i)].dwEntryNo = static_cast<DWORD>(i);
    }
    unsigned long OnSearchEnd(int* first, int* count, int page) override {
        m_loaded = std::min(m_total, std::max(2 * page, m_best + 1));
        *first = m_best;
        *count = m_loaded;
        return static_cast<unsigned long>(m_loaded);
    }
    int GetItemCount() const override { return m_loaded; }
    unsigned short GetDictID() override { return 0x0101; }
    int GetNextLine(int, int* added, int* count) override {
        *added = m_loaded < m_total ? 1 : 0;
        m_loaded += *added;
        *count = m_loaded;
        return *added;
    }
    int GetNextPage(int, int* added, int* count, int page) override {
        *added = std::min(page, m_total - m_loaded);
        m_loaded += *added;
        *count = m_loaded;
        return *added > 0 ? 1 : 0;
    }
    int GetPrevLine(int, int*, int*) override { return 0; }
    int DispListLine(CCanvas* canvas, int index, unsigned short y, unsigned short) override {
        if (index < m_loaded && index != m_missing)
            canvas->FillRect(RECT{2, y, 2 + index + 1, y + 2}, 0x0000FF);
        return 0;
    }
    int DispListPage(CCanvas* canvas, int first, unsigned short y, unsigned short lines,
                     unsigned short lineHeight) override {
        for (int i = 0; i < lines; ++i)
            DispListLine(canvas, first + i, static_cast<unsigned short>(y + i * lineHeight),
                         lineHeight);
        return 0;
    }
    tagEntryInfo* GetEntryInfo(int index) override {
        if (index < 0 || index >= m_loaded || index == m_missing)
            return nullptr;
        return &m_records[static_cast<std::size_t>(index)];
    }
    int IsValidLine(int index) override { return index >= 0 && index < m_loaded; }
    int SaveHistory(TKTHistUnit*) override { return 1; }
    int RestoreHistory(TKTHistUnit*) override { return 1; }

    int m_total, m_best, m_missing, m_loaded = 0;
    std::vector<tagEntryInfo> m_records;
};
