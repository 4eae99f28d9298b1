// CKTFileCacheApp with several threads: three threads reading overlapping
// files through a tiny pool get only correct bytes (also NC_Read pointers
// they still hold), a thread's reads survive a reconnect made by another
// thread, and a search being stopped ends at its next read while the other
// threads read on (fetching their blocks at the documented priorities).
#include "KTFileCacheTestBase.h"

#include "KTApi/KTThread.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <random>
#include <thread>

namespace {

struct TFile {
    WORD no;
    unsigned seed;
    DWORD size;
};

/// One reading thread's work: random reads of every kind, each checked.
/// Returns a description of the first wrong value, empty when all were right.
std::string ReadRandomly(CKTFileCacheApp& cache, const std::vector<TFile>& files, unsigned seed,
                         int ops) {
    std::mt19937 rng(seed);
    auto expect = [](const TFile& f, DWORD i) { return ExpectedByte(f.seed, i); };
    std::deque<std::tuple<const BYTE*, const TFile*, DWORD, DWORD>> held; // NC_Read pointers
    std::vector<BYTE> out(4096);
    for (int op = 0; op < ops; ++op) {
        const TFile& f = files[rng() % files.size()];
        const DWORD addr = rng() % (f.size - 4200);
        const int kind = static_cast<int>(rng() % 8);
        auto fail = [&](const char* what, DWORD at) {
            return std::string(what) + " file " + std::to_string(f.no) + " at " +
                   std::to_string(at) + " (op " + std::to_string(op) + ")";
        };
        if (cache.NC_SetAddr(f.no, addr) != addr)
            return fail("NC_SetAddr", addr);
        switch (kind) {
        case 0:
            for (DWORD i = 0; i < 700; ++i)
                if (cache.NC_GetByte(f.no) != expect(f, addr + i))
                    return fail("NC_GetByte", addr + i);
            break;
        case 1: {
            const DWORD le = cache.NC_GetDWord(f.no);
            const DWORD be = cache.NC_Get4Byte(f.no);
            DWORD wantLe = 0, wantBe = 0;
            for (int i = 0; i < 4; ++i) {
                wantLe |= static_cast<DWORD>(expect(f, addr + i)) << (8 * i);
                wantBe = (wantBe << 8) | expect(f, addr + 4 + i);
            }
            if (le != wantLe || be != wantBe)
                return fail("NC_GetDWord/NC_Get4Byte", addr);
            const WORD w = cache.NC_GetWord(f.no), w2 = cache.NC_Get2Byte(f.no);
            if (w != (expect(f, addr + 8) | (expect(f, addr + 9) << 8)) ||
                w2 != ((expect(f, addr + 10) << 8) | expect(f, addr + 11)))
                return fail("NC_GetWord/NC_Get2Byte", addr + 8);
            break;
        }
        case 2:
        case 3: {
            const DWORD n = 1 + rng() % 1200;
            const BYTE* p = cache.NC_Read(f.no, n);
            if (!p)
                return fail("NC_Read null", addr);
            held.emplace_back(p, &f, addr, n);
            if (held.size() > CKTFileCacheApp::kReadRing)
                held.pop_front();
            for (const auto& [q, g, at, len] : held)
                for (DWORD i = 0; i < len; ++i)
                    if (q[i] != expect(*g, at + i))
                        return fail("held NC_Read pointer", at + i);
            break;
        }
        case 4: {
            const DWORD n = 1 + rng() % 4096;
            cache.NC_ReadEx(f.no, out.data(), n);
            for (DWORD i = 0; i < n; ++i)
                if (out[i] != expect(f, addr + i))
                    return fail("NC_ReadEx", addr + i);
            break;
        }
        case 5: {
            // Nibble stream from a random half.
            const bool low = rng() & 1;
            cache.ED_SetAddr(f.no, addr | (low ? 0x80000000u : 0));
            DWORD k = 2 * addr + (low ? 1 : 0);
            auto nib = [&](DWORD n) {
                const BYTE b = expect(f, n / 2);
                return (n & 1) ? b & 0xF : b >> 4;
            };
            for (int i = 0; i < 300; ++i) {
                if (i % 2 == 0) {
                    if (cache.ED_GetNib(f.no) != nib(k))
                        return fail("ED_GetNib", k / 2);
                    k += 1;
                } else {
                    const DWORD want =
                        (nib(k) << 12) | (nib(k + 1) << 8) | (nib(k + 2) << 4) | nib(k + 3);
                    if (cache.ED_Get2Byte(f.no) != want)
                        return fail("ED_Get2Byte", k / 2);
                    k += 4;
                }
            }
            break;
        }
        case 6: {
            BYTE sound[900];
            if (cache.NC_ReadExMp3(f.no, sound, sizeof sound, addr) != 0)
                return fail("NC_ReadExMp3", addr);
            for (DWORD i = 0; i < sizeof sound; ++i)
                if (sound[i] != expect(f, addr + i))
                    return fail("NC_ReadExMp3 bytes", addr + i);
            break;
        }
        default:
            if (cache.NC_GetAddr(f.no) != addr)
                return fail("NC_GetAddr", addr);
            break;
        }
    }
    return {};
}

} // namespace

TEST_F(FileCacheTest, ThreeThreadsReadingOverlappingFilesThroughATinyPoolGetCorrectBytes) {
    Make(8);
    std::vector<TFile> files;
    files.push_back({AddNarrow("/e-dict/one", MakeContent(31, 96 * 1024), 1), 31, 96 * 1024});
    files.push_back({AddNarrow("/e-dict/two", MakeContent(32, 40 * 1024), 2), 32, 40 * 1024});
    unit.PutWide(u"/data/user.usr", MakeContent(33, 30 * 1024));
    TKTFileInfo info;
    info.m_wFileID = 3;
    info.m_wAttr = KT_FILEATTR_USER;
    info.m_strFileName = u"/data/user.usr";
    files.push_back({cache->AddOneDictFile(&info), 33, 30 * 1024});
    files.push_back({AddNarrow("/mnt/sdcard/card", MakeContent(34, 20 * 1024), 4, KT_FILEATTR_CARD),
                     34, 20 * 1024});
    ASSERT_EQ(cache->InitialObject(), 0);

    std::string errors[3];
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&, t] { errors[t] = ReadRandomly(*cache, files, 1000 + t, 4000); });
    for (auto& thread : threads)
        thread.join();
    for (const auto& error : errors)
        EXPECT_EQ(error, "");
    EXPECT_EQ(unit.opens, 4); // the card file was opened once, whoever came first
    EXPECT_EQ(cache->GetLockFlag(), 0);
    // Blocks were replaced all along: far more pages were read than the
    // 312 blocks of the three paged files hold.
    EXPECT_GT(unit.pageReads.load(), 2 * 312);
    // The pool grew past its 8 blocks only by what the threads held at once
    // (a cursor per file and 16 NC_Read pointers each): no pin was lost.
    EXPECT_LE(cache->GetPoolBlockCount(), 8u + 3 * (4 + CKTFileCacheApp::kReadRing));
}

TEST_F(FileCacheTest, AThreadsPositionSurvivesAReconnectByAnotherThread) {
    Make(8);
    const WORD no = AddNarrow("/e-dict/f", MakeContent(40, 8192), 1);
    ASSERT_EQ(cache->InitialObject(), 0);

    std::mutex mutex;
    std::condition_variable cv;
    int stage = 0;
    BYTE before = 0, after = 0;
    DWORD code = 0;
    std::thread reader([&] {
        before = cache->NC_GetByte(no); // positioned at 0, parked on block 0
        {
            std::unique_lock lock(mutex);
            stage = 1;
            cv.notify_all();
            cv.wait(lock, [&] { return stage == 2; });
        }
        code = SoftCode([&] {
            cache->NC_SetAddr(no, 100);
            after = cache->NC_GetByte(no);
        });
    });
    {
        std::unique_lock lock(mutex);
        cv.wait(lock, [&] { return stage == 1; });
    }
    // Disconnect and connect again with another file under the same number.
    cache->FreeObject();
    cache->ResetObject();
    const auto fresh = MakeContent(41, 8192);
    ASSERT_EQ(AddNarrow("/e-dict/g", fresh, 1), no);
    ASSERT_EQ(cache->InitialObject(), 0);
    {
        std::lock_guard lock(mutex);
        stage = 2;
        cv.notify_all();
    }
    reader.join();
    EXPECT_EQ(before, ExpectedByte(40, 0));
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(after, fresh[100]);
}

namespace {

/// A search whose work is reading a file until it is told to stop.
class CReadingSearch : public CKTSearch {
public:
    CReadingSearch(CKTFileCacheApp* cache, WORD fileNo) : m_cache(cache), m_fileNo(fileNo) {}
    void StartSearch() override {
        struct TUnwound {
            std::atomic<bool>& flag;
            ~TUnwound() { flag = true; }
        } unwound{m_unwound};
        m_started = true;
        while (!m_go.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            m_cache->NC_SetAddr(m_fileNo, (m_reads % 8) * 512);
            m_cache->NC_GetByte(m_fileNo);
            ++m_reads;
        }
        m_finished = true; // reached only when the search was not ended at a read
    }

    CKTFileCacheApp* m_cache;
    WORD m_fileNo;
    std::atomic<bool> m_started{false}, m_go{false}, m_finished{false}, m_unwound{false};
    std::atomic<int> m_reads{0};
};

struct TOtherThread {
    CKTFileCacheApp* cache;
    WORD fileNo;
    std::atomic<int> byte{-1};
    std::atomic<int> priorityAfter{99};
};

DWORD OtherThreadProc(void* parameter) {
    auto* other = static_cast<TOtherThread*>(parameter);
    other->cache->NC_SetAddr(other->fileNo, 3000); // a block not cached yet
    other->byte = other->cache->NC_GetByte(other->fileNo);
    other->priorityAfter = plat::GetThreadPriority(plat::GetCurrentThread());
    return 7;
}

} // namespace

TEST_F(FileCacheTest, AStoppedSearchEndsAtItsNextReadWhileOtherThreadsReadOn) {
    Make(8);
    const auto data = MakeContent(50, 8192);
    const WORD no = AddNarrow("/e-dict/f", data, 1);
    ASSERT_EQ(cache->InitialObject(), 0);

    CKTThread* saved = CKTProjectTestAccess::SearchThread(project);
    CKTThread searchThread; // made here: this thread is its creator
    CKTProjectTestAccess::SetSearchThread(project, &searchThread);
    CReadingSearch search(cache.get(), no);
    project->RestoreActivedSearch(&search, 0, 1);
    project->StartSearch();
    ASSERT_NE(searchThread.GetCurrentKTThread(), nullptr);
    while (!search.m_started.load())
        plat::Sleep(1);

    // While the flag is set, the user-interface thread and another thread of
    // the platform layer (as the player's) read normally. The other thread,
    // not the one that reset the cache, fetches its block at above-normal
    // priority while a search thread exists, and goes on at below-normal.
    CKTProjectTestAccess::SetTerminateSearch(project, 1);
    EXPECT_EQ(cache->NC_SetAddr(no, 600), 600u);
    EXPECT_EQ(cache->NC_GetByte(no), data[600]);
    TOtherThread other{cache.get(), no};
    std::atomic<int> priorityDuring{99};
    unit.onPageRead = [&] { priorityDuring = plat::GetThreadPriority(plat::GetCurrentThread()); };
    HANDLE h = plat::CreateThread(nullptr, 0, &OtherThreadProc, &other, 0, nullptr);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(plat::WaitForSingleObject(h, 10000), plat::WAIT_OBJECT_0);
    unit.onPageRead = nullptr;
    DWORD exitCode = 0;
    plat::GetExitCodeThread(h, &exitCode);
    plat::CloseHandle(h);
    EXPECT_EQ(exitCode, 7u);
    EXPECT_EQ(other.byte.load(), data[3000]);
    EXPECT_EQ(priorityDuring.load(), plat::THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_EQ(other.priorityAfter.load(), plat::THREAD_PRIORITY_BELOW_NORMAL);
    EXPECT_NE(searchThread.GetCurrentKTThread(), nullptr);

    // The search reads: it ends there, unwinding its stack.
    search.m_go = true;
    project->TerminatedSearch();
    for (int i = 0; i < 5000 && !search.m_unwound.load(); ++i)
        plat::Sleep(1);
    EXPECT_TRUE(search.m_unwound.load());
    EXPECT_FALSE(search.m_finished.load());
    EXPECT_EQ(search.m_reads.load(), 0);
    EXPECT_EQ(searchThread.GetCurrentKTThread(), nullptr);
    EXPECT_EQ(project->SearchState(), 0);
    EXPECT_EQ(project->NeedTerminateSearch(), 0);

    project->RestoreActivedSearch(nullptr, 0, 0);
    CKTProjectTestAccess::SetSearchThread(project, saved);
}
