// The ten web-search sites a new site list starts with. Each address is the
// site's own search page up to the search term; the word goes after it,
// escaped in the site's encoding (0 EUC-JP, 1 Shift_JIS, 2 UTF-8).
#pragma once

namespace desk {

struct TDefaultWebSite {
    const char16_t* name;
    const char16_t* prefix;
    const char16_t* suffix;
    unsigned short encoding;
};

inline constexpr TDefaultWebSite kDefaultWebSites[10] = {
    {u"Yahoo JAPAN!", u"https://search.yahoo.co.jp/search?p=", u"&ei=UTF-8", 2},
    {u"Britannica - The Online Encyclopedia", u"https://www.britannica.com/bps/search?query=", u"",
     2},
    {u"辞典横断検索 Metapedia",
     u"https://cse.google.com/?cx=partner-pub-4096118352840028%3Akqzmwt-8b2v"
     u"&hl=ja&lr=lang_ja&cof=FORID%3A10&ie=Shift_JIS&q=",
     u"", 1},
    {u"Weblio辞典", u"https://www.weblio.jp/content/", u"", 2},
    {u"Yahoo 百科！", u"https://encyclopedia.search.yahoo.co.jp/search?p=", u"&ei=UTF-8", 2},
    {u"Merriam-Webster dictionary", u"https://www.merriam-webster.com/dictionary/", u"", 2},
    {u"Oxford dictionaries", u"https://www.oxfordlearnersdictionaries.com/definition/", u"", 2},
    {u"Collins dictionaries",
     u"https://www.collinsdictionary.com/results.aspx?context=4&reversed=False&action=define"
     u"&homonym=-1&text=",
     u"", 2},
    {u"Longman English Dictionary", u"https://www.ldoceonline.com/search/?q=", u"", 2},
    {u"Web Dictionary", u"https://translate.google.com/#en/ja/", u"", 2},
};

} // namespace desk
