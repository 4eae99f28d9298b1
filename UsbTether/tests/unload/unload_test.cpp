// The transport loaded and freed at run time, as the engine does at every
// connect and disconnect: a claim still held when the library is freed goes
// with it, so the next load can claim the same unit again. This program does
// not link the transport; it opens it by path with dlopen.
#include "UsbTether/UsbTether.h"
#include "platform/claim.h"
#include "unit/UnitServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

class TetherUnload : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vardelin-unload-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        ASSERT_EQ(::mkdir((m_root + "/sockets").c_str(), 0700), 0);
        ASSERT_EQ(::mkdir((m_root + "/image").c_str(), 0700), 0);
        ::setenv("VARDELIN_UNIT_DIR", (m_root + "/sockets").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VARDELIN_UNIT_DIR");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }
    // Loads the transport; null (with a test failure) when it cannot be loaded.
    static void* Load() {
        void* library = ::dlopen(USBTETHER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << ::dlerror();
        return library;
    }
    static const TDllExportTable* Table(void* library) {
        return static_cast<const TDllExportTable*>(::dlsym(library, kDllExportTableName));
    }
    std::string m_root;
};

TEST_F(TetherUnload, ClaimHeldWhenTheLibraryIsFreedGoesWithIt) {
    unit::TUnitOptions options;
    options.root = m_root + "/image";
    options.socketDir = m_root + "/sockets";
    options.sessionLapseMs = 0; // a session never lapses
    auto unit = std::make_unique<unit::CUnitServer>(options);
    ASSERT_TRUE(unit->Start()) << unit->LastError();

    void* library = Load();
    ASSERT_NE(library, nullptr);
    ASSERT_NE(Table(library), nullptr);
    ASSERT_EQ(Table(library)->UsbConnectNext(), 0);
    EXPECT_TRUE(plat::IsUnitIndexClaimed(0));
    // Freed without a release, as a reset of the engine's file object does.
    ASSERT_EQ(::dlclose(library), 0);
    ASSERT_EQ(::dlopen(USBTETHER_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "the library stayed loaded";
    EXPECT_FALSE(plat::IsUnitIndexClaimed(0));

    // The unit never got the release and still belongs to the first session, which never
    // lapses here. The session number is the process's: loaded again in another second of the
    // clock (which seeds the number's draw), the transport still greets the unit with it, and
    // finds and claims the same unit.
    for (const std::time_t unloaded = std::time(nullptr); std::time(nullptr) == unloaded;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    library = Load();
    ASSERT_NE(library, nullptr);
    EXPECT_EQ(Table(library)->UsbConnectNext(), 0);
    EXPECT_TRUE(plat::IsUnitIndexClaimed(0));
    EXPECT_EQ(Table(library)->UsbRelease(), 0);
    EXPECT_FALSE(plat::IsUnitIndexClaimed(0));
    ::dlclose(library);
}

} // namespace
