// Pop-ups: not shown yet; each answers as a box the user closed without a choice.
#include "desktop/PopBoxes.h"

namespace desk {

CBasePopBox::CBasePopBox(plat::CWnd* parent) : plat::CDialog(0, parent) {}
CBasePopBox::~CBasePopBox() = default;
void CBasePopBox::SetTitle(const std::u16string&) {}
void CBasePopBox::SetEntry(const tagEntryInfo*) {}
void CBasePopBox::SetBoxSize(int, int) {}
void CBasePopBox::SetPlacement(UINT) {}
INT_PTR CBasePopBox::DoModal() { return plat::IDCANCEL; }

CPopList::CPopList(plat::CWnd* parent) : plat::CDialog(0, parent) {}
CPopList::~CPopList() = default;
void CPopList::SetTitle(const std::u16string&) {}
void CPopList::Fill(const TKTReferInfo*) {}
void CPopList::SetBoxSize(int, int) {}
void CPopList::SetPlacement(UINT) {}
INT_PTR CPopList::DoModal() { return plat::IDCANCEL; }

CImgPopBox::CImgPopBox(plat::CWnd* parent) : plat::CDialog(0, parent) {}
CImgPopBox::~CImgPopBox() = default;
void CImgPopBox::SetEntry(const tagEntryInfo*) {}
INT_PTR CImgPopBox::DoModal() { return plat::IDCANCEL; }

} // namespace desk
