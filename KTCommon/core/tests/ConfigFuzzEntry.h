// The shared entry of the configuration fuzz target (core/fuzz/config_fuzz.cpp)
// and the garbage-input test (ConfigGarbage_test.cpp). The configuration comes
// from the unit, so any bytes at all may arrive; one input goes through every
// way a configuration reaches the reader, each over the in-memory seams of the
// tests (CMemorySource for the unit's files, CFakeHost for the engine):
//   plain      the bytes as an SD card's unscrambled "ProjCard.bin" (kind 2);
//   scrambled  the bytes as the unit's scrambled "ProjUnit.bin" (kind 1);
//   rescramble the bytes scrambled at the reader's chunk cuts, as "ProjUnit.bin",
//              so that a mutated plain text reaches the unscrambling reader;
//   widened    every byte as one UTF-16 unit behind a byte-order mark, scrambled,
//              so that plain ASCII text parses as a unit configuration;
//   container  the bytes as the card container "AllCard.dat" of an SD card whose
//              number is taken from the container's own directory;
//   repeated   the bytes repeated past two chunks, plain and scrambled, so that
//              short inputs reach the chunk cuts too (parsed only).
// After each load, whatever its result, the mini-menu, both dictionary lists and
// every section (as a dictionary section) are read again, values are looked up
// with small buffers, and the search lists and clean-list rules that were made
// are used on texts with guard units behind them.
//
// What is checked besides "no crash, no hang, no overrun" (the sanitizers and
// the fuzzer's timeout watch those): the sections the chunked reader parsed
// equal those of the whole-text oracle over the text the reader must see (the
// unscrambled chunks at their cut offsets, or the container entry's bytes
// exactly), no buffer is written past its bound, and every unit file that was
// opened is closed again. RunConfigInput returns the broken checks (none when
// all held) and how far the feeds got.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "ConfigFakeHost.h"
#include "ConfigTestSupport.h"
#include "KTCommon/CleanList.h"
#include "KTCommon/Config.h"
#include "KTCommon/DictIcon.h"
#include "KTCommon/Profile.h"
#include "KTCommon/ProfileScramble.h"
#include "KTCommon/SearchInfo.h"

namespace cfgfuzz {

using cfgtest::Bytes;
using cfgtest::TSection;

/// Sections read again as dictionary sections after a load (each read costs some fifty lookups).
inline constexpr std::size_t kMaxProbedSections = 24;
/// Sections and pairs per section whose values are looked up with small buffers.
inline constexpr std::size_t kMaxProbedLookups = 16;
/// Rules of a rule set applied to sample texts.
inline constexpr std::size_t kMaxProbedRules = 16;
/// Size the repeated feeds reach at least: past two chunks of 16384 bytes.
inline constexpr std::size_t kRepeatedBytes = 36000;
/// Guard units written behind every buffer handed to the reader.
inline constexpr std::size_t kGuardUnits = 4;
inline constexpr WCHAR kGuard = 0xA5A5;

/// The reader's steps, opened for the probe.
class CProbeConfig : public CKTConfig {
public:
    using CKTConfig::CKTConfig;
    using CKTConfig::LoadCardFrom;
    using CKTConfig::ReadAllDictNewFormat;
    using CKTConfig::ReadAllDictOldFormat;
    using CKTConfig::ReadDictionaryInfo;
    using CKTConfig::ReadSMMenuInfo;
};

/// The rule set's own span removal, opened for the probe.
class CRuleProbe : public CKTCleanListRuleSet {
public:
    using CKTCleanListRuleSet::WStrDelMid;
};

/// A PC-side file in memory for the card container, which the reader opens by path.
class CContainerFile {
public:
    CContainerFile() {
        m_fd = ::memfd_create("vardelin-allcard", 0);
        if (m_fd >= 0) m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~CContainerFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    CContainerFile(const CContainerFile&) = delete;
    CContainerFile& operator=(const CContainerFile&) = delete;

    /// Replaces the file's bytes; false when the file could not be made or written.
    bool Put(const Bytes& bytes) {
        if (m_fd < 0 || ::ftruncate(m_fd, 0) != 0) return false;
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::pwrite(m_fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }
    /// The path the reader opens.
    const std::string& Path() const { return m_path; }

private:
    int m_fd = -1;
    std::string m_path;
};

inline CContainerFile& ContainerFile() {
    static CContainerFile file;
    return file;
}

/// UTF-16LE units of bytes (an odd last byte is dropped, as the reader drops it).
inline std::u16string Units(const std::uint8_t* data, std::size_t size) {
    std::u16string units(size / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    }
    return units;
}

/// The text the reader must see in a scrambled file: chunks of 16384 bytes unscrambled at
/// their offsets, a full chunk cut after its last CR or LF among units 1-8191 (whole without
/// one) and the next chunk taken from the cut; nothing when the first chunk does not begin
/// with the byte-order mark.
inline std::u16string UnscrambledText(const std::uint8_t* data, std::size_t size) {
    std::u16string text;
    std::size_t offset = 0;
    while (offset < size) {
        const std::size_t length = std::min<std::size_t>(ktprofile::kProfileChunkBytes, size - offset);
        Bytes chunk(data + offset, data + offset + length);
        ktprofile::ProfileMixData(chunk.data(), static_cast<DWORD>(length), static_cast<DWORD>(offset));
        if (offset == 0 && (length < 2 || chunk[0] != 0xFF || chunk[1] != 0xFE)) return {};
        std::u16string units = Units(chunk.data(), chunk.size());
        if (length < ktprofile::kProfileChunkBytes) {
            text += units;
            break;
        }
        std::size_t keep = units.size();
        for (std::size_t i = units.size() - 1; i >= 1; --i) {
            if (units[i] == u'\r' || units[i] == u'\n') {
                keep = i + 1;
                break;
            }
        }
        text.append(units, 0, keep);
        offset += 2 * keep;
    }
    return text;
}

/// Card number the container feed asks for: that of directory entry (last byte % 4) when the
/// count and the input hold it, else that of the first entry; 0 (no SD card) when there is none.
inline WORD ContainerCardNo(const std::uint8_t* data, std::size_t size) {
    if (size < ktprofile::kCardContainerHeadBytes) return 0;
    const std::uint32_t count = static_cast<std::uint32_t>(data[0] | (data[1] << 8) | (data[2] << 16)) |
                                (static_cast<std::uint32_t>(data[3]) << 24);
    auto numberAt = [&](std::size_t entry) -> int {
        const std::size_t pos = ktprofile::kCardContainerHeadBytes + entry * ktprofile::kCardContainerEntryBytes;
        if (entry >= count || pos + ktprofile::kCardContainerEntryBytes > size) return -1;
        return data[pos] | (data[pos + 1] << 8);
    };
    const int chosen = numberAt(data[size - 1] % 4);
    const int first = numberAt(0);
    return static_cast<WORD>(chosen >= 0 ? chosen : (first >= 0 ? first : 0));
}

/// The text of card `cardNo`'s entry in a container, walked from its documented layout;
/// found is false when the reader must not find the entry.
inline std::u16string ContainerEntryText(const std::uint8_t* data, std::size_t size, WORD cardNo, bool& found) {
    found = false;
    if (cardNo == 0 || size < ktprofile::kCardContainerHeadBytes) return {};
    auto u32 = [&](std::size_t pos) {
        return static_cast<std::uint32_t>(data[pos] | (data[pos + 1] << 8) | (data[pos + 2] << 16)) |
               (static_cast<std::uint32_t>(data[pos + 3]) << 24);
    };
    const std::uint32_t count = u32(0);
    if (count == 0 || count > 0x7FFFFFFFu) return {};
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t pos = ktprofile::kCardContainerHeadBytes + std::size_t{i} * ktprofile::kCardContainerEntryBytes;
        if (pos + ktprofile::kCardContainerEntryBytes > size) return {};
        if ((data[pos] | (data[pos + 1] << 8)) != cardNo) continue;
        const std::uint64_t offset = u32(pos + 2);
        const std::uint64_t length = u32(pos + 6);
        if (offset > 0x7FFFFFFFu) return {};
        found = true;
        const std::size_t begin = static_cast<std::size_t>(std::min<std::uint64_t>(offset, size));
        const std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(offset + length, size));
        Bytes entry(data + begin, data + end);
        for (BYTE& b : entry) b = static_cast<BYTE>(b ^ ktprofile::kCardContainerKey);
        return Units(entry.data(), entry.size());
    }
    return {};
}

/// One way of feeding the input.
struct TFeed {
    TFeed(const char* name_, int type_, const char16_t* folder_, const char16_t* fileName_, Bytes file_)
        : name(name_), type(type_), folder(folder_), fileName(fileName_), file(std::move(file_)) {}

    const char* name;
    int type;                         // configuration kind LoadCardFrom reads
    const char16_t* folder;           // configuration folder
    const char16_t* fileName;         // unit file that holds the bytes (null: none)
    Bytes file;                       // its bytes
    bool container = false;           // the bytes are the card container
    bool parseOnly = false;           // only the profile reader parses the file
    WORD cardNo = 0;                  // the SD card's number
    std::vector<TSection> expected;   // what the reader must parse
};

/// Units before the terminator (0 for null).
inline std::size_t Length(const WCHAR* s) {
    std::size_t n = 0;
    if (s != nullptr) {
        while (s[n] != 0) ++n;
    }
    return n;
}

/// Resolves dictionary names for the search lists: names of even length resolve, others are unknown.
inline WORD ResolveName(CKTProject*, const WCHAR* name) {
    const std::size_t n = Length(name);
    if (n == 0 || n % 2 != 0) return 0xFFFF;
    return static_cast<WORD>((name[0] + n) & 0x7FFF);
}

/// What one input did: the broken checks, and how far the feeds got (for the tests that
/// make sure the entry reaches every reader).
struct TRunReport {
    std::vector<std::string> faults; // "feed: what", empty when every check held
    int cardsLoaded = 0;             // feeds whose LoadCard gave 1
    std::size_t sections = 0;        // sections parsed, over all feeds
    std::size_t dictionaries = 0;    // dictionaries made, over all feeds
    std::size_t searchLists = 0;     // search lists resolved and written out
    std::size_t rules = 0;           // clean-list rules used
};

/// Collects broken checks under the feed's name.
class CFaults {
public:
    CFaults(TRunReport& report, const char* feed) : m_report(report), m_feed(feed) {}
    void Fail(const std::string& what) { m_report.faults.push_back(m_feed + ": " + what); }
    TRunReport& Report() { return m_report; }

private:
    TRunReport& m_report;
    std::string m_feed;
};

/// True when every guard unit behind the first `used` units is intact.
template <typename T>
bool GuardsIntact(const std::vector<T>& buffer, std::size_t used) {
    for (std::size_t i = used; i < buffer.size(); ++i) {
        if (buffer[i] != static_cast<T>(kGuard)) return false;
    }
    return true;
}

/// Looks values up with buffers of 1, 2, 7 and 260 units and checks their bounds.
inline void ProbeLookups(const CKTPrivateProfile& profile, CFaults& faults) {
    for (DWORD max : {1u, 2u, 7u, 260u}) {
        std::vector<WCHAR> out(max + kGuardUnits, kGuard);
        auto check = [&](const WCHAR* section, const WCHAR* key) {
            std::fill(out.begin(), out.end(), kGuard);
            const DWORD n = profile.GetProfileStringA(section, key, out.data(), max);
            if (n >= max || out[n] != 0 || !GuardsIntact(out, max)) faults.Fail("a value overran its buffer");
        };
        check(nullptr, nullptr);
        check(u"", u"");
        std::size_t groups = 0;
        for (const CKeyValueGroup& group : profile.GetGroups()) {
            if (++groups > kMaxProbedLookups) break;
            check(group.GetName().c_str(), u"missing key");
            std::size_t pairs = 0;
            for (const CKeyValueGroup::TPair& pair : group.GetPairs()) {
                if (++pairs > kMaxProbedLookups) break;
                check(group.GetName().c_str(), pair.key.c_str());
            }
        }
    }
}

/// Resolves and writes out every search list of a dictionary.
inline void UseSearchInfo(CKTSearchInfo& search, CFaults& faults) {
    search.InitialObject(nullptr);
    for (BYTE language : {BYTE{1}, BYTE{2}, BYTE{3}, BYTE{4}, BYTE{255}}) {
        const CKTSearchLangInfo* lang = search.GetLangInfo(language);
        if (lang == nullptr || lang->GetSearchDictList() == nullptr) continue;
        const CKTSearchDictListSet& set = *lang->GetSearchDictList();
        std::size_t most = 0;
        for (std::size_t i = 0; i < set.GetListCount(); ++i) most = std::max(most, set.GetList(i)->GetIDs().size());
        std::vector<WORD> out(most + 2 + kGuardUnits, kGuard);
        for (std::size_t i = 0; i < set.GetListCount(); ++i) {
            ++faults.Report().searchLists;
            const CKTSearchDictList& list = *set.GetList(i);
            const std::size_t ids = list.GetIDs().size();
            if (ids > list.GetNames().size()) faults.Fail("a search list resolved more names than it holds");
            std::fill(out.begin(), out.end(), static_cast<WORD>(kGuard));
            const WORD n = list.GetSearchDictList(out.data());
            if (n != ids || out[ids] != 0xFFFF || out[ids + 1] != 0 || !GuardsIntact(out, ids + 2)) {
                faults.Fail("a search list wrote outside its IDs");
            }
            std::fill(out.begin(), out.end(), static_cast<WORD>(kGuard));
            const WORD m = search.GetSearchDictList(language, list.GetIndexNo(), out.data());
            if (m > most || !GuardsIntact(out, most + 2)) faults.Fail("a search list wrote outside its IDs");
        }
    }
}

/// A list text around a rule's codes: spans, nested spans, stray ends and the 0x0001 marks
/// in every position the span removal looks at.
inline std::u16string SampleText(const std::u16string& codes) {
    const char16_t a = codes.size() > 0 ? codes[0] : u'(';
    const char16_t b = codes.size() > 1 ? codes[1] : u')';
    std::u16string text = {0x0001, a,   u'x', b,      0x0001, u'A', u'A',   0x0001, a,      a,    u'y',
                           b,      b,   b,    0x0001, u'A',   u'*', a,      u'z',   b,      0x0001,
                           0xFF10, 0x0004, 0x0001, a, b,      0x0001, u'.', a,      b,      b,    a};
    text.append(codes, 0, std::min<std::size_t>(codes.size(), 32));
    std::replace(text.begin(), text.end(), u'\0', u'0');
    return text;
}

/// Cleans sample texts with the rules of a dictionary and checks the texts' bounds. Applying
/// one rule's language and search type applies every rule that shares them, so only the
/// first kMaxProbedRules rules are applied that way (and all of them once).
inline void UseRules(CKTCleanListRuleSet& rules, CFaults& faults) {
    CRuleProbe probe;
    for (std::size_t r = 0; r < rules.GetRuleCount() && r < kMaxProbedRules; ++r) {
        const TKTCleanListRule& rule = *rules.GetRule(r);
        ++faults.Report().rules;
        const std::u16string text = SampleText(rule.m_Codes);
        std::vector<WCHAR> buffer(text.size() + 1 + kGuardUnits, kGuard);
        auto refill = [&] {
            std::fill(buffer.begin(), buffer.end(), kGuard);
            std::copy(text.begin(), text.end(), buffer.begin());
            buffer[text.size()] = 0;
        };
        auto check = [&](long returned) {
            const auto end = std::find(buffer.begin(), buffer.begin() + static_cast<long>(text.size()) + 1, u'\0');
            const long length = end - buffer.begin();
            if (length > static_cast<long>(text.size()) || !GuardsIntact(buffer, text.size() + 1) ||
                (returned >= 0 && returned != length)) {
                faults.Fail("cleaning a list text wrote outside it or misreported its length");
            }
        };
        refill();
        check(rules.CleanListString(rule.m_Lang, rule.m_SearchType, buffer.data(), 0));
        refill();
        check(rules.DoSpecifyClean(buffer.data(), 0, static_cast<WORD>(r)));
        if (r == 0) {
            refill();
            check(rules.DoAllClean(buffer.data(), 1));
        }
        for (std::size_t i = 0; i + 1 < rule.m_Codes.size() && i < 16; i += 2) {
            refill();
            probe.WStrDelMid(buffer.data(), rule.m_Codes[i], rule.m_Codes[i + 1]);
            check(-1);
        }
    }
}

/// Loads one feed and reads every part of the configuration from it.
inline void RunFeed(const TFeed& feed, TRunReport& report) {
    CFaults faults(report, feed.name);
    cfgtest::CMemorySource source;
    if (feed.fileName != nullptr) source.files[feed.fileName] = feed.file;
    if (feed.parseOnly) {
        {
            CKTPrivateProfile profile(&source);
            profile.SetCurrentFile(feed.fileName, static_cast<BYTE>(feed.type));
            report.sections += profile.GetGroups().size();
            if (cfgtest::Sections(profile) != feed.expected) faults.Fail("the parsed sections differ from the whole-text parse");
            ProbeLookups(profile, faults);
        }
        if (source.OpenCount() != 0) faults.Fail("a unit file was left open");
        return;
    }
    if (feed.container && !ContainerFile().Put(feed.file)) {
        faults.Fail("the container file could not be written");
        return;
    }
    cfgtest::CFakeHost host;
    host.sdCardNo = feed.cardNo;
    CDictIconTable::GetInstance().Clear();
    {
        CProbeConfig config(nullptr, &host, &source);
        config.GetProfile()->SetContainerPath(feed.container ? ContainerFile().Path() : "/nonexistent/AllCard.dat");
        const int loaded = config.LoadCardFrom(feed.type, feed.folder);
        if (loaded != 0 && loaded != 1) faults.Fail("LoadCard gave " + std::to_string(loaded));
        if (loaded == 1) ++report.cardsLoaded;
        report.sections += config.GetProfile()->GetGroups().size();
        if (cfgtest::Sections(*config.GetProfile()) != feed.expected) {
            faults.Fail("the parsed sections differ from the whole-text parse");
        }
        ProbeLookups(*config.GetProfile(), faults);

        // Every reader again, whatever stopped the load.
        config.ReadSMMenuInfo();
        config.ReadAllDictNewFormat();
        config.ReadAllDictOldFormat();
        std::vector<std::u16string> names;
        for (const CKeyValueGroup& group : config.GetProfile()->GetGroups()) {
            if (names.size() >= kMaxProbedSections) break;
            names.push_back(group.GetName());
        }
        for (const std::u16string& name : names) config.ReadDictionaryInfo(name.c_str());
        config.ReadDictionaryInfo(u"");

        report.dictionaries += host.dicts.size();
        for (cfgtest::CFakeHost::TDict& dict : host.dicts) {
            if (dict.search) UseSearchInfo(*dict.search, faults);
            if (dict.rules) UseRules(*dict.rules, faults);
        }
    }
    if (source.OpenCount() != 0) faults.Fail("a unit file was left open");
}

/// Feeds one input through every way a configuration reaches the reader; what it did, with
/// the broken checks (none when all held).
inline TRunReport RunConfigInput(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) size = 0;
    const Bytes bytes(data, data + size);
    const std::u16string units = Units(data, size);
    std::u16string widened(size, u'\0');
    std::copy(bytes.begin(), bytes.end(), widened.begin());

    std::vector<TFeed> feeds;
    feeds.emplace_back("plain", 2, u"/mnt/extsd/", u"/mnt/extsd/edData/MI/ProjCard.bin", bytes);
    feeds.back().expected = cfgtest::OracleParse(units);
    feeds.emplace_back("scrambled", 1, u"/e-dict/", cfgtest::kUnitProfile, bytes);
    feeds.back().expected = cfgtest::OracleParse(UnscrambledText(data, size));
    // The rescrambled files are checked against what their bytes hold, not against the text
    // they were made from: a full chunk's bytes past its cut belong to the next chunk, and
    // unscrambled with this chunk's key they are noise, which may hold a CR or LF that moves
    // the reader's cut: the reader cannot tell that noise from text, so a writer has to
    // check its chunks the way the reader sees them.
    feeds.emplace_back("rescramble", 1, u"/e-dict/", cfgtest::kUnitProfile, cfgtest::Scramble(bytes));
    feeds.back().expected = cfgtest::OracleParse(UnscrambledText(feeds.back().file.data(), feeds.back().file.size()));
    feeds.emplace_back("widened", 1, u"/e-dict/", cfgtest::kUnitProfile, cfgtest::Scramble(cfgtest::Utf16(widened)));
    feeds.back().expected = cfgtest::OracleParse(UnscrambledText(feeds.back().file.data(), feeds.back().file.size()));
    feeds.emplace_back("container", 2, u"/mnt/extsd/", nullptr, bytes);
    feeds.back().container = true;
    feeds.back().cardNo = ContainerCardNo(data, size);
    bool found = false;
    const std::u16string entry = ContainerEntryText(data, size, feeds.back().cardNo, found);
    if (found) feeds.back().expected = cfgtest::OracleParse(entry);

    if (size != 0) {
        Bytes repeated;
        while (repeated.size() < kRepeatedBytes) repeated.insert(repeated.end(), bytes.begin(), bytes.end());
        feeds.emplace_back("repeated", 2, u"/mnt/extsd/", u"/mnt/extsd/edData/MI/ProjCard.bin", repeated);
        feeds.back().parseOnly = true;
        feeds.back().expected = cfgtest::OracleParse(Units(repeated.data(), repeated.size()));
        feeds.emplace_back("repeated scrambled", 1, u"/e-dict/", cfgtest::kUnitProfile, cfgtest::Scramble(repeated));
        feeds.back().parseOnly = true;
        feeds.back().expected = cfgtest::OracleParse(UnscrambledText(feeds.back().file.data(), feeds.back().file.size()));
    }

    const PFN_KTDictIDByEngName previous = CKTSearchDictList::SetDictIDResolver(&ResolveName);
    TRunReport report;
    for (const TFeed& feed : feeds) RunFeed(feed, report);
    CKTSearchDictList::SetDictIDResolver(previous);
    return report;
}

} // namespace cfgfuzz
