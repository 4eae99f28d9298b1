// Web search: the site list, its record in the settings file, and the
// search address opened in the browser.
//
// The address is built in a room of c = min(prefix + suffix + 9 x word,
// 2046) units: 9 units per word unit is the longest escape of one UTF-16
// unit (a surrogate pair's four UTF-8 bytes take 12 units for two units).
// The word gets only what prefix and suffix leave, so the suffix always fits
// after it; when they leave nothing, nothing is opened. Characters outside
// ASCII are escaped in the site's encoding; ASCII characters other than
// letters, digits and "-._~" are escaped too (%20 for a blank), so that the
// word stays one search term and the shell, which refuses blanks and control
// characters, opens the address.
#include "desktop/WebSearch.h"

#include "desktop/WebSearchSites.h"
#include "KTApi/WString.h"
#include "platform/clipboard.h"
#include "platform/resource.h"

#include <algorithm>

namespace desk {

using namespace plat;

namespace {

bool EqualNoCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size())
        return false;
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

bool StartsNoCase(const std::u16string& text, const std::u16string& head) {
    return text.size() >= head.size() && EqualNoCase(text.substr(0, head.size()), head);
}

/// One character of the word (a surrogate pair is one) as it goes into the address: the
/// letters, digits and "-._~" as they are, other ASCII characters as %XX (a blank, a control
/// character, or one with a meaning in an address such as & # % ? / +), any other character
/// escaped in the site's encoding; empty when the encoding has no form for it.
std::u16string EscapeWebCharacter(const std::u16string& ch, WORD encoding) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const char16_t c = ch[0];
    if (c < 0x80) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
            c == u'-' || c == u'.' || c == u'_' || c == u'~')
            return ch;
        return {u'%', static_cast<char16_t>(kHex[c >> 4]), static_cast<char16_t>(kHex[c & 15])};
    }
    WCHAR out[16] = {}; // four bytes of three units at most
    switch (encoding) {
    case 0:
        CWString::Unicode2EUCURL(ch.c_str(), out, 15);
        break;
    case 1:
        CWString::Unicode2SJISURL(ch.c_str(), out, 15);
        break;
    default:
        CWString::Unicode2UTF8URL(ch.c_str(), out, 15);
        break;
    }
    return out;
}

} // namespace

bool SameWebSite(const TWebSearchSite& a, const TWebSearchSite& b) {
    return a.name == b.name && EqualNoCase(a.prefix, b.prefix) && EqualNoCase(a.suffix, b.suffix) &&
           a.encoding == b.encoding;
}

bool IsWebAddress(const std::u16string& text) {
    return StartsNoCase(text, u"http://") || StartsNoCase(text, u"https://");
}

const char16_t* WebEncodingName(int encoding) {
    static const char16_t* const names[3] = {u"日本語 (EUC)", u"日本語 (シフト JIS)",
                                             u"Unicode (UTF-8)"};
    return encoding >= 0 && encoding < 3 ? names[encoding] : u"";
}

// ---- CWebSearchList ----

void CWebSearchList::Clear() {
    m_nCurrent = -1;
    m_sites.clear();
}

int CWebSearchList::Add(const std::u16string& name, const std::u16string& prefix,
                        const std::u16string& suffix, WORD encoding) {
    const TWebSearchSite site{name, prefix, suffix, encoding};
    for (const TWebSearchSite& s : m_sites)
        if (SameWebSite(s, site))
            return -1;
    m_sites.push_back(site);
    return GetCount() - 1;
}

int CWebSearchList::DeleteAt(int index) {
    // The site at the index itself goes, also when an equal one comes before it.
    if (index < 0 || index >= GetCount())
        return -1;
    m_sites.erase(m_sites.begin() + index);
    return index;
}

int CWebSearchList::ReplaceAt(int index, const TWebSearchSite& site) {
    if (index < 0 || index >= GetCount())
        return -1;
    m_sites[static_cast<std::size_t>(index)] = site;
    return index;
}

const TWebSearchSite* CWebSearchList::GetAt(int index) const {
    return index >= 0 && index < GetCount() ? &m_sites[static_cast<std::size_t>(index)] : nullptr;
}

int CWebSearchList::SetCurrent(int index) {
    m_nCurrent = index >= 0 && index < GetCount() ? index : -1;
    return m_nCurrent;
}

DWORD CWebSearchList::Save(CByteWriter& out) const {
    const DWORD before = out.Sum();
    out.PutU32(static_cast<DWORD>(m_sites.size()));
    out.PutI32(m_nCurrent);
    for (const TWebSearchSite& s : m_sites) {
        out.PutText(s.name);
        out.PutText(s.prefix);
        out.PutText(s.suffix);
        out.PutU16(s.encoding);
    }
    return out.Sum() - before;
}

bool CWebSearchList::Load(CByteReader& in) {
    const DWORD count = in.GetU32();
    const int current = in.GetI32();
    std::vector<TWebSearchSite> sites;
    // Each site takes at least 20 bytes, so a count the rest cannot hold is bad at once.
    if (in.Failed() || count > in.Remaining() / 20)
        return in.Fail(), false;
    for (DWORD i = 0; i < count; ++i) {
        TWebSearchSite s;
        if (!in.GetText(s.name, kWebSiteTextLimit) || !in.GetText(s.prefix, kWebSiteTextLimit) ||
            !in.GetText(s.suffix, kWebSiteTextLimit))
            return false;
        s.encoding = std::min<WORD>(in.GetU16(), 2);
        if (in.Failed())
            return false;
        sites.push_back(std::move(s));
    }
    m_sites.insert(m_sites.end(), sites.begin(), sites.end());
    m_nCurrent = current;
    return true;
}

void CWebSearchList::SetDefaults() {
    if (m_nCurrent != -1)
        return;
    for (const TDefaultWebSite& d : kDefaultWebSites)
        m_sites.push_back(TWebSearchSite{d.name, d.prefix, d.suffix, d.encoding});
    m_nCurrent = 0;
}

bool CWebSearchList::operator==(const CWebSearchList& other) const {
    if (m_nCurrent != other.m_nCurrent || m_sites.size() != other.m_sites.size())
        return false;
    for (std::size_t i = 0; i < m_sites.size(); ++i) {
        const TWebSearchSite &a = m_sites[i], &b = other.m_sites[i];
        if (a.name != b.name || a.prefix != b.prefix || a.suffix != b.suffix ||
            a.encoding != b.encoding)
            return false;
    }
    return true;
}

// ---- the address ----

std::u16string BuildWebSearchAddress(const TWebSearchSite& site, const std::u16string& word) {
    if (word.empty() || !IsWebAddress(site.prefix))
        return {};
    const std::size_t lp = site.prefix.size(), ls = site.suffix.size();
    const std::size_t c = std::min<std::size_t>(lp + ls + 9 * word.size(),
                                                static_cast<std::size_t>(kWebAddressLimit));
    if (lp + ls >= c)
        return {};
    const std::size_t room = c - lp - ls;
    const std::u16string w(word.c_str()); // up to its first zero, as the input box holds it
    std::u16string escaped;
    for (std::size_t i = 0; i < w.size();) {
        const std::size_t units = w[i] >= 0xD800 && w[i] <= 0xDBFF && i + 1 < w.size() ? 2 : 1;
        const std::u16string piece = EscapeWebCharacter(w.substr(i, units), site.encoding);
        if (escaped.size() + piece.size() > room)
            break; // a character whose escapes no longer fit ends the word
        escaped += piece;
        i += units;
    }
    if (escaped.empty())
        return {}; // nothing of the word could be escaped
    std::u16string address = site.prefix + escaped;
    if (address.size() < c)
        address += site.suffix.substr(0, c - address.size());
    return address;
}

} // namespace desk
