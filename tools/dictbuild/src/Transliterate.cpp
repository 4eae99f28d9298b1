// Latin folding through iconv's transliteration (see tools/Transliterate.h).
// iconv follows the calling thread's character-type locale, so the C.UTF-8
// locale is put in place for the call and the thread's own restored after it.
#include "tools/Transliterate.h"

#include <clocale>
#include <iconv.h>
#include <locale.h>

namespace tools {

std::string TransliterateToAscii(std::string_view utf8) {
    static const locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
    if (utf8Locale == nullptr)
        return {};
    const locale_t previous = uselocale(utf8Locale);
    std::string out;
    iconv_t cd = iconv_open("ASCII//TRANSLIT", "UTF-8");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        std::string in(utf8);
        char* src = in.data();
        std::size_t srcLeft = in.size();
        std::string buffer(in.size() * 4 + 16, '\0');
        char* dst = buffer.data();
        std::size_t dstLeft = buffer.size();
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<std::size_t>(-1))
            out.assign(buffer.data(), buffer.size() - dstLeft);
        iconv_close(cd);
    }
    uselocale(previous);
    return out;
}

} // namespace tools
