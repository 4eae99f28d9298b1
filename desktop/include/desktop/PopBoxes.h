// The modal pop-ups the text pane opens: the pop-up text box (examples,
// explanations, enlargements, idioms), the list of a reference's targets and
// the picture box. An opener sets what the box shows, runs it with DoModal and
// then reads the engine's pop-up return parameter.
#pragma once

#include "KTCommon/KTProject.h"
#include "platform/dialog.h"

#include <string>

struct tagEntryInfo;
struct TKTReferInfo;

namespace desk {

/// Modal box showing one entry text at the engine's current pop-up level.
class CBasePopBox : public plat::CDialog {
public:
    explicit CBasePopBox(plat::CWnd* parent);
    ~CBasePopBox() override;
    /// Caption; empty keeps the template's.
    void SetTitle(const std::u16string& title);
    /// The entry to show, through the text model of the current pop-up level.
    void SetEntry(const tagEntryInfo* entry);
    /// Window size in pixels (raised to the minimum).
    void SetBoxSize(int width, int height);
    /// 2 for a box opened from another box (moved 20 pixels right and down).
    void SetPlacement(UINT placement);
    INT_PTR DoModal() override;
};

/// Modal list of the targets of a reference with several targets.
class CPopList : public plat::CDialog {
public:
    explicit CPopList(plat::CWnd* parent);
    ~CPopList() override;
    void SetTitle(const std::u16string& title);
    /// One line per target of info.
    void Fill(const TKTReferInfo* info);
    void SetBoxSize(int width, int height);
    void SetPlacement(UINT placement);
    INT_PTR DoModal() override;
};

/// Modal box showing one picture of the unit.
class CImgPopBox : public plat::CDialog {
public:
    explicit CImgPopBox(plat::CWnd* parent);
    ~CImgPopBox() override;
    /// The picture reference (file ID and picture number).
    void SetEntry(const tagEntryInfo* target);
    INT_PTR DoModal() override;
};

} // namespace desk
