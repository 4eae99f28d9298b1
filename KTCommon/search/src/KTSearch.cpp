// The search contract's helpers: the scratch area of CKTSearch, the stored
// form of tagEntryInfo, and the handles that stand for the dictionary-ID list
// pointers of a search request.
#include "KTCommon/KTSearch.h"

#include <cstring>
#include <mutex>
#include <vector>

BYTE CKTSearch::m_gucCommonBuff[CKTSearch::kCommonBuffBytes];

namespace {

void Put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<BYTE>(v >> (8 * i));
}
WORD Get16(const BYTE* p) {
    return static_cast<WORD>(p[0] | (p[1] << 8));
}
DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}

// Registered dictionary-ID lists; handle = slot + 1. A slot is freed when its list's owner
// goes away and then taken by the next list registered; the table grows when every slot is
// taken (each jump in the history has a search object with a list of its own).
std::mutex g_listLock;
std::vector<WORD*> g_lists;

} // namespace

void KTEntryInfoSetNull(tagEntryInfo* info) {
    if (info)
        std::memset(info, 0xFF, sizeof(*info));
}

bool KTEntryInfoIsNull(const tagEntryInfo* info) {
    return !info || (info->wDictID == 0xFFFF && info->dwEntryNo == 0xFFFFFFFF);
}

void KTEntryInfoToBytes(const tagEntryInfo* info, BYTE out[32]) {
    Put16(out + 0, info->wDictID);
    Put16(out + 2, info->wIndexKind);
    Put32(out + 4, info->dwHistKey);
    Put32(out + 8, info->dwFlags);
    Put16(out + 12, info->wLineOffset);
    Put16(out + 14, info->wLineOffset2);
    Put32(out + 16, info->dwSearchNo);
    Put32(out + 20, info->dwSearchNo2);
    Put32(out + 24, info->dwEntryNo);
    out[28] = info->bCodeType;
    out[29] = info->bState;
    out[30] = info->bReserved[0];
    out[31] = info->bReserved[1];
}

void KTEntryInfoFromBytes(const BYTE in[32], tagEntryInfo* info) {
    info->wDictID = Get16(in + 0);
    info->wIndexKind = Get16(in + 2);
    info->dwHistKey = Get32(in + 4);
    info->dwFlags = Get32(in + 8);
    info->wLineOffset = Get16(in + 12);
    info->wLineOffset2 = Get16(in + 14);
    info->dwSearchNo = Get32(in + 16);
    info->dwSearchNo2 = Get32(in + 20);
    info->dwEntryNo = Get32(in + 24);
    info->bCodeType = in[28];
    info->bState = in[29];
    info->bReserved[0] = in[30];
    info->bReserved[1] = in[31];
}

DWORD KTRegisterDictList(WORD* list) {
    if (!list)
        return 0;
    std::lock_guard lock(g_listLock);
    for (std::size_t i = 0; i < g_lists.size(); ++i)
        if (g_lists[i] == list)
            return static_cast<DWORD>(i + 1);
    for (std::size_t i = 0; i < g_lists.size(); ++i) {
        if (!g_lists[i]) {
            g_lists[i] = list;
            return static_cast<DWORD>(i + 1);
        }
    }
    g_lists.push_back(list);
    return static_cast<DWORD>(g_lists.size());
}

void KTUnregisterDictList(const WORD* list) {
    if (!list)
        return;
    std::lock_guard lock(g_listLock);
    for (WORD*& slot : g_lists)
        if (slot == list)
            slot = nullptr;
}

WORD* KTDictListFromHandle(DWORD handle) {
    std::lock_guard lock(g_listLock);
    if (handle == 0 || handle > g_lists.size())
        return nullptr;
    return g_lists[handle - 1];
}

WORD* tagNormalSearchInfo::GetDictList() const {
    return KTDictListFromHandle(dwDictList);
}

void tagNormalSearchInfo::SetDictList(WORD* list) {
    dwDictList = KTRegisterDictList(list);
    dwDictList2 = dwDictList;
}
