// Entry of the fuzz target and the garbage-input test of the history,
// word-collection and user-dictionary list readers. One input goes through
// the three file parsers, and, placed on an in-memory unit as each file in
// turn, through the history and word-collection proxies' loads (with
// re-attaching of user-dictionary entries) and the user-dictionary list
// reader. Returns the faults it found: broken invariants that would let an
// oversized count or an unterminated text through.
#pragma once

#include "MemUnitFile.h"

#include "KTCommon/HistMemo.h"
#include "KTCommon/HistMemoFormat.h"
#include "KTCommon/UserDict.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cardsfuzz {

inline std::vector<std::string> RunInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> faults;
    const std::vector<BYTE> bytes(data, data + size);

    kthm::THistFile hist;
    if (kthm::ParseHistFile(bytes.data(), bytes.size(), kthm::kHistSignature, hist) &&
        (hist.entries.size() > kthm::kHistCapacity || hist.userDicts.size() > ktud::kMaxUserDicts))
        faults.push_back("history counts past their limits");
    kthm::TMemoFile memo;
    if (kthm::ParseMemoFile(bytes.data(), bytes.size(), kthm::kMemoSignature, memo)) {
        if (memo.folders.empty() || memo.folders.size() > kthm::kMaxFolders)
            faults.push_back("folder count");
        for (const auto& f : memo.folders) {
            if (f.entries.size() > kthm::kFolderCapacity)
                faults.push_back("folder entries");
        }
    }
    ktud::TListFile list;
    if (ktud::ParseListFile(bytes.data(), bytes.size(), ktud::kMaxUserDicts, list) &&
        list.records.size() > ktud::kMaxUserDicts)
        faults.push_back("list records");

    // On a unit: the list (its dictionaries must check), then the two proxies.
    CMemUnitFile unit;
    unit.files[u"/l"] = bytes;
    unit.files[u"/h"] = bytes;
    unit.files[u"/m"] = bytes;
    // The list's own paths may name the input itself as a user dictionary.
    CKTSearchUserFile users(nullptr, nullptr, &unit);
    users.SetMaxCount(ktud::kMaxUserDicts);
    try {
        users.ReadUCFileInfo(u"/l");
        for (const tagUCFileInfo& r : users.GetActive()) {
            if (r.m_wDictID < ktud::kBaseID || r.m_wDictID >= ktud::kBaseID + ktud::kMaxUserDicts)
                faults.push_back("user dictionary ID outside the range");
            if (r.m_szPath[ktud::kPathUnits - 1] != 0)
                faults.push_back("unterminated path");
        }
        CHistProxy h("/h");
        h.SetFileInfo("/h", kthm::kHistSignature);
        h.SetUnitFile(&unit);
        h.SetUserFile(&users);
        if (h.Load() == 1 && h.GetCount() > kthm::kHistCapacity)
            faults.push_back("history list size");
        CMemoProxy m("/m");
        m.SetFileInfo("/m", kthm::kMemoSignature);
        m.SetUnitFile(&unit);
        m.SetUserFile(&users);
        if (m.Load() < 1 || m.GetFolders().empty())
            faults.push_back("word collection without a folder");
        if (m.GetCount() > kthm::kFolderCapacity)
            faults.push_back("folder size");
        // A file that failed its checks was kept aside, not overwritten.
        if (unit.files.count(u"/m.bad") && unit.files[u"/m.bad"] != bytes)
            faults.push_back("kept copy differs");
    } catch (const CKTSoftException&) {
        faults.push_back("a read past the end of a file");
    }
    return faults;
}

} // namespace cardsfuzz
