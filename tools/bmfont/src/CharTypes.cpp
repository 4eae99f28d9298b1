// Character types from code points (see CharTypes.h). The classes follow the
// Unicode blocks the demo's dictionaries use; the signs are listed one by one.
#include "tools/CharTypes.h"

namespace tools {

namespace {

bool In(std::uint32_t c, std::uint32_t lo, std::uint32_t hi) {
    return c >= lo && c <= hi;
}

bool IsLetter(std::uint32_t c) {
    return In(c, 'A', 'Z') || In(c, 'a', 'z') || (In(c, 0xC0, 0x24F) && c != 0xD7 && c != 0xF7) ||
           In(c, 0x386, 0x3CE) || In(c, 0x400, 0x4FF) || In(c, 0x1E00, 0x1EFF);
}
bool IsKana(std::uint32_t c) {
    return In(c, 0x3041, 0x3096) || In(c, 0x309D, 0x309E) || In(c, 0x30A1, 0x30FA) ||
           In(c, 0x30FC, 0x30FE);
}
bool IsKanji(std::uint32_t c) {
    return In(c, 0x3005, 0x3007) || In(c, 0x3400, 0x4DBF) || In(c, 0x4E00, 0x9FFF) ||
           In(c, 0xF900, 0xFAFF);
}

// Record bits (display form): type byte 0 bit 0 letter, byte 2 bits 0-1 digit, byte 3 bit 4
// kana, byte 4 bit 0 kanji, byte 5 bit 6 closing, bit 5 opening, bit 0 adscript; extended
// byte 0 bit 0 closing mark, bit 1 opening mark, bit 2 join mark 0x800, bit 3 join mark 0x1000;
// byte 1 bit 0 bracket, bit 1 letter joiner, bit 2 digit joiner; byte 2 bit 0 Japanese adherer,
// bit 1 letter adherer, bit 2 digit adherer.
void Opening(TCharTypes& t, bool bracket) {
    t.type[5] |= 0x20;
    t.ext[0] |= 0x02;
    if (bracket)
        t.ext[1] |= 0x01;
}
void Closing(TCharTypes& t, bool bracket) {
    t.type[5] |= 0x40;
    t.ext[0] |= 0x01;
    if (bracket)
        t.ext[1] |= 0x01;
}

/// A sign that belongs to the word it touches (with the letter adherer bit): a dash opens the
/// word after it unless a letter comes before it (join mark 0x1000), a quote or pronunciation
/// mark closes the word before it unless a blank comes before it and a letter after it (join
/// mark 0x800).
void JoinsWord(TCharTypes& t, bool opens) {
    t.ext[0] |= opens ? 0x08 : 0x04;
    t.ext[2] |= 0x02;
}

} // namespace

bool TCharTypes::any() const {
    for (BYTE b : type)
        if (b)
            return true;
    for (BYTE b : ext)
        if (b)
            return true;
    return false;
}

TCharTypes CharTypesOf(std::uint32_t c) {
    TCharTypes t;
    if (IsLetter(c))
        t.type[0] |= 0x01;
    else if (In(c, '0', '9'))
        t.type[2] |= 0x03;
    else if (IsKana(c))
        t.type[3] |= 0x10;
    else if (IsKanji(c))
        t.type[4] |= 0x01;
    switch (c) {
    case '(':
    case '[':
    case '{':
    case 0x3008:
    case 0x300A:
    case 0x300C:
    case 0x300E:
    case 0x3010:
    case 0x3014:
        Opening(t, true);
        break;
    case ')':
    case ']':
    case '}':
    case 0x3009:
    case 0x300B:
    case 0x300D:
    case 0x300F:
    case 0x3011:
    case 0x3015:
        Closing(t, true);
        break;
    case 0x2018:
    case 0x201C:
    case 0xAB:
        Opening(t, false);
        break;
    case 0x201D:
    case 0xBB:
    case ';':
    case ':':
    case '!':
    case '?':
    case 0x2026:
        Closing(t, false);
        break;
    case '.':
    case ',':
        Closing(t, false);
        t.ext[1] |= 0x04; // joins the digits of a number
        break;
    case 0x3001:
    case 0x3002:
        Closing(t, false);
        t.ext[2] |= 0x01; // adheres to the Japanese character before it
        break;
    case 0x2019: // right single quotation mark: closes, and joins the letters of "don't"
        Closing(t, false);
        t.ext[1] |= 0x02;
        break;
    case '\'':
    case '`':
    case '"':
        // Join the letters around them ("don't", stress marks inside a pronunciation such as
        // "as`ter"), and otherwise open the word after them or close the word before them.
        t.ext[1] |= 0x02;
        JoinsWord(t, false);
        break;
    case '-':
    case 0x2010:
        t.ext[1] |= 0x02;   // joins words ("well-known", "1st-class"), not digits
        JoinsWord(t, true); // a dash opens the word after it ("--Shak.")
        break;
    case '*':
        t.ext[1] |= 0x02; // parts the syllables of a pronunciation ("as`ter*isk")
        break;
    case '\\':
        JoinsWord(t, false); // encloses a pronunciation ("\Al"li*ga`tor\, v.")
        break;
    case '%':
    case 0xB0:
        t.ext[2] |= 0x04; // adheres to the number before it
        break;
    case 0xB2:
    case 0xB3:
    case 0xB9:
        t.type[5] |= 0x01;
        break;
    default:
        break;
    }
    return t;
}

} // namespace tools
