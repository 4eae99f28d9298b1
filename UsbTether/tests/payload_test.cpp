// Two-path payload of the wide copy and move commands: golden bytes of the
// documented layouts, the 1024-byte limit and the bounds of the reader.
#include "UsbTether/UsbPayload.h"
#include "UsbTether/UsbTether.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

using Bytes = std::vector<BYTE>;

TEST(TwoPathPayload, CopyOfAAndBcIsTheDocumented28Bytes) {
    Bytes out;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"a", u"bc", true, 5, out));
    const Bytes expected = {
        12,  0, 0,   0, 16, 0, 0, 0, 24, 0, 0, 0, // offsets: first path, second path, value
        'a', 0, 0,   0,                           // "a" and its terminator
        'b', 0, 'c', 0, 0,  0, 0, 0,              // "bc", terminator, 2 bytes of padding
        5,   0, 0,   0,                           // the value
    };
    EXPECT_EQ(out, expected);
    EXPECT_EQ(usb::TwoPathPayloadLength(1, 2, true), 28u);
}

TEST(TwoPathPayload, MoveOfAAndBcIsTheDocumented18Bytes) {
    Bytes out;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"a", u"bc", false, 0, out));
    const Bytes expected = {
        8,   0, 0,   0, 12, 0, 0, 0, // offsets of the two paths
        'a', 0, 0,   0,              // "a" and its terminator
        'b', 0, 'c', 0, 0,  0,       // "bc" and its terminator, no padding after it
    };
    EXPECT_EQ(out, expected);
}

TEST(TwoPathPayload, PathsKeepTheirUtf16UnitsLittleEndian) {
    Bytes out;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"\u8F9E", u"\u66F8x", false, 0, out));
    // first path at 8: U+8F9E, terminator; second at 12: U+66F8, 'x', terminator
    const Bytes expected = {8, 0, 0, 0, 12, 0, 0, 0, 0x9E, 0x8F, 0, 0, 0xF8, 0x66, 'x', 0, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(TwoPathPayload, LongestAcceptedPayloadIs1024Bytes) {
    // move: 8 + (2u1 + 2) + (2u2 + 2); u1 = 1 keeps the second path at 12, so
    // u2 = 505 gives 12 + 1012 = 1024 bytes and u2 = 506 gives 1026.
    const std::u16string second1024(505, u'z');
    const std::u16string second1026(506, u'z');
    Bytes out;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"a", second1024.c_str(), false, 0, out));
    EXPECT_EQ(out.size(), 1024u);
    EXPECT_FALSE(usb::BuildTwoPathPayload(u"a", second1026.c_str(), false, 0, out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(usb::TwoPathPayloadLength(1, 506, false), 1026u);
}

TEST(TwoPathPayload, EmptyOrMissingPathsAreRefused) {
    Bytes out;
    EXPECT_FALSE(usb::BuildTwoPathPayload(u"", u"b", true, 0, out));
    EXPECT_FALSE(usb::BuildTwoPathPayload(u"a", u"", true, 0, out));
    EXPECT_FALSE(usb::BuildTwoPathPayload(nullptr, u"b", false, 0, out));
}

TEST(TwoPathPayload, ReaderRecoversWhatTheBuilderWrote) {
    Bytes out;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"/e-dict/a.bin", u"/e-dict/\u8F9E.bin", true, 77, out));
    const auto parsed = usb::ParseTwoPathPayload(out.data(), out.size(), true);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->path1, u"/e-dict/a.bin");
    EXPECT_EQ(parsed->path2, u"/e-dict/\u8F9E.bin");
    EXPECT_EQ(parsed->value, 77u);
}

TEST(TwoPathPayload, ReaderRejectsOffsetsAndPathsOutsideThePayload) {
    Bytes good;
    ASSERT_TRUE(usb::BuildTwoPathPayload(u"a", u"bc", true, 5, good));
    struct TCase {
        const char* what;
        std::size_t at;
        DWORD value;
        std::size_t size;
    };
    const TCase cases[] = {
        {"first path offset past the end", 0, 28, 28},
        {"second path offset inside the header", 4, 4, 28},
        {"value offset leaves less than 4 bytes", 8, 26, 28},
        {"second path loses its terminator", 4, 16, 21},
        {"payload shorter than its header", 0, 12, 10},
    };
    for (const TCase& c : cases) {
        Bytes bad = good;
        usb::PutU32(&bad[c.at], c.value);
        bad.resize(c.size);
        EXPECT_FALSE(usb::ParseTwoPathPayload(bad.data(), bad.size(), true)) << c.what;
    }
    EXPECT_FALSE(usb::ParseTwoPathPayload(good.data(), good.size() - 4, true)) << "value cut off";
}

TEST(ExportTable, IsExportedAsDataWithBothTablesEndedByNull) {
    void* self = dlopen("libUsbTether.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(self, nullptr);
    // The program may hold a copy of the data (copy relocation): compare slots.
    const auto* found = static_cast<const TDllExportTable*>(dlsym(self, kDllExportTableName));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->UsbConnectNext, DllExportTable.UsbConnectNext);
    EXPECT_EQ(found->UsbWaitNotBusy, DllExportTable.UsbWaitNotBusy);
    EXPECT_NE(dlsym(self, "InitialDll"), nullptr);
    dlclose(self);

    EXPECT_EQ(DllExportTable.m_pEnd, nullptr);
    EXPECT_EQ(DllExportTable.UsbNotSupported(), -1);
    const TWideFileTable* wide = DllExportTable.UsbGetWideFileTable();
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->m_pEnd, nullptr);
    const void* const* slots = reinterpret_cast<const void* const*>(wide);
    for (int i = 0; i < usb::WF_COUNT; ++i)
        EXPECT_NE(slots[i], nullptr) << "wide slot " << i;
    const void* const* dll = reinterpret_cast<const void* const*>(&DllExportTable);
    for (int i = 0; i < 26; ++i)
        EXPECT_NE(dll[i], nullptr) << "slot " << i;
}

} // namespace
