// CKTFileCacheApp: the block cache of unit files.
//
// How it works. A file is registered under a file ID and gets a file number
// (its index in m_files). Its bytes are cached as 512-byte blocks; a block is
// found through one of 256 hash chains of its file (bits 9 to 16 of the block
// address) and every cached block is also on one load-order list. A block
// that is not cached is read from the unit: a user file (attribute 0x10) by
// seeking and reading 512 bytes through the wide-file commands, any other
// file by reading the 4096-byte page that holds the block with ReadPhySect;
// the page's other blocks inside the file enter the cache too when they are
// not cached yet (the unit sends the whole page anyway, and the searches read
// their tables and blocks mostly forward, so a neighbour is often wanted
// next: one exchange then serves up to eight blocks; pools under 1,024 blocks
// keep the block asked for only). Runs: a copy that goes on past the page
// (NC_Read, NC_ReadEx) reads the pages it still needs in the same exchange, and
// a thread whose misses on a file move forward (each at most kRunGapPages past
// the end of its last run there, in up to kRunStreams places of its files at
// once, as a walk of an index and its records does) reads ahead twice as many
// pages each time; a run stops before a page already cached and holds at most
// kRunPages pages, what one exchange's data phase carries.
// A new block comes from the
// pool: first the blocks never handed out, then the oldest block of the
// load-order list. Hits do not move a block, so blocks are replaced in the
// order in which they were loaded (first in, first out).
//
// Threads. Every reading thread has a reader (TReader): its own cursor per
// file, its own nibble-reader state, its NC_Read ring and a page buffer. A
// cursor pins the block it points into, an NC_Read pointer into a block pins
// it until the thread's ring slot is reused 16 NC_Reads later, and the
// load-order walk skips pinned blocks. Pins, chains, the list and the pool
// change under m_lock only; block bytes change only while a block is unpinned
// and unlinked, so a thread reads its own current block without any lock.
// Unit reads run outside m_lock: two threads that miss the same block both
// read it, and the second to finish takes the first one's block. Seek+read
// pairs of user files and file opens run under m_ioLock, since they move the
// file's one position on the unit.
//
// FreeObject and ResetObject start a new generation: the pool and the files
// of the connection are dropped, and a reader of another thread notices the
// new generation at its next call and lets go of its old blocks. A pool whose
// blocks are still pinned by such a reader lives on until the last pin goes.
//
// The terminate check: while the project's terminate-search flag is set, the
// search thread ends inside its next positioning (CKTThread::TerminateKTThread
// unwinds it with the thread cancel); other threads read on. Every positioning
// also passes plat::SafePoint(), where a held search thread waits.
#include "KTCommon/KTFileCache.h"

#include "KTApi/KTThread.h"
#include "KTCommon/Dictionary.h"
#include "KTCommon/KTMessageBox.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSoftException.h"
#include "KTCommon/KTUsbFile.h"
#include "platform/clipboard.h"
#include "platform/memory.h"
#include "platform/thread.h"
#include "platform/utf.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>

namespace {

constexpr DWORD kBlock = CKTFileCacheApp::kBlockBytes;
constexpr DWORD kPageBytes = 4096;
constexpr DWORD kNoAddress = 0xFFFFFFFFu;
constexpr DWORD kAddrMask = 0x7FFFFFFFu;
constexpr DWORD kBlockMask = 0x7FFFFE00u;
constexpr DWORD kNibbleLow = 0x80000000u;
constexpr WORD kMaxFiles = 0xFFFF; // file numbers 0..0xFFFE; 0xFFFF means no file

std::atomic<DWORD> g_poolBlocks{CKTFileCacheApp::kDefaultPoolBlocks};
std::atomic<bool> g_keepPages{true};
// Pools smaller than this keep only the block asked for (a page's neighbours would push out
// blocks the readers are about to use again).
constexpr DWORD kPageKeepingMinBlocks = 1024;
// Pages one exchange can read: 296 of the 300 sectors a data phase carries.
constexpr DWORD kRunPages = 37;
// Pages a forward scan may skip and still count as going on.
constexpr DWORD kRunGapPages = 8;
// Forward scans followed at once by one thread.
constexpr int kRunStreams = 4;

void DefaultReadErrorBox(const char* text) {
    KTMessageBox(text, plat::MB_OK);
}
std::atomic<CKTFileCacheApp::ReadErrorBoxProc> g_readErrorBox{&DefaultReadErrorBox};

std::atomic<std::uint64_t> g_nextSerial{1};

/// Guards the link between readers and caches (a cache's reader list and a
/// reader's cache pointer). Taken before a cache's m_lock, never after it.
std::mutex& RegistryMutex() {
    static std::mutex* mutex = new std::mutex; // outlives every thread's exit
    return *mutex;
}

unsigned ChainOf(DWORD blockAddr) {
    return (blockAddr >> 9) & 0xFF;
}

/// Counts a thread into the read-in-progress state for its lifetime.
class CReadingScope {
public:
    explicit CReadingScope(std::atomic<int>& count) : m_count(count) { ++m_count; }
    ~CReadingScope() { Leave(); }
    CReadingScope(const CReadingScope&) = delete;
    CReadingScope& operator=(const CReadingScope&) = delete;
    void Leave() {
        if (m_on) {
            --m_count;
            m_on = false;
        }
    }

private:
    std::atomic<int>& m_count;
    bool m_on = true;
};

/// Clears a reader's copy end when a copy or a prefetch ends, however it ends.
template <class TReaderType> struct TCopyEndReset {
    TReaderType& m_reader;
    ~TCopyEndReset() { m_reader.m_dwCopyEnd = 0; }
};

/// Whether the calling thread is the running worker of the search thread object.
bool IsSearchThread(CKTThread* thread) {
    return thread && thread->IsWorkerThread();
}

std::string Narrow(const std::u16string& name) {
    std::string out;
    out.reserve(name.size());
    for (char16_t u : name)
        out.push_back(static_cast<char>(u & 0xFF));
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Readers

struct CKTFileCacheApp::TCursor {
    TNCCacheBlock* m_pBlock = nullptr; // pinned current block, null when none
    const BYTE* m_pData = nullptr;     // its bytes
    DWORD m_dwBlockAddr = 0;
    DWORD m_dwOffset = 0;  // in the block, up to 512
    DWORD m_dwPending = 0; // next address while there is no block
};

struct CKTFileCacheApp::TReader {
    struct TSaved {
        DWORD m_dwAddr;
        BYTE m_bFlag;
        BYTE m_bByte;
    };

    std::uint64_t m_nSerial = 0;         // of the cache
    std::uint32_t m_nGeneration = 0;     // of the cache when last synchronised
    CKTFileCacheApp* m_pCache = nullptr; // null once the cache is gone (registry mutex)
    std::vector<TCursor> m_cursors;      // by file number; every index below the size is registered
    // Nibble reader.
    BYTE m_bNibByte = 0;
    BYTE m_bNibFlag = 0;
    int m_nSaveIndex = kNibbleSaves; // counts down as positions are saved
    TSaved m_saved[kNibbleSaves] = {};
    // NC_Read ring.
    TNCCacheBlock* m_pReadPins[kReadRing] = {};
    unsigned m_nNextPin = 0;
    std::unique_ptr<BYTE[]> m_pCopy[kReadRing];
    unsigned m_nNextCopy = 0;
    // Page buffer of block reads.
    alignas(16) BYTE m_page[kPageBytes];
    // Runs of pages: the end address a copy in progress reads up to (0 when none).
    DWORD m_dwCopyEnd = 0;
    struct TRun {
        WORD m_wFile = 0xFFFF;
        DWORD m_dwNext = 0;  // the page after the run
        DWORD m_dwPages = 0; // its length
        std::uint64_t m_nUsed = 0;
    };
    // The last few runs, so that a walk that moves forward through two or more parts of
    // a file at once (an index and its records) is seen going forward in each.
    TRun m_runs[kRunStreams];
    std::uint64_t m_nRunClock = 0;
    std::unique_ptr<BYTE[]> m_pRun; // kRunPages pages, made on the first run
};

/// The readers of the calling thread (one per cache it has read from); each
/// lets go of its pins when the thread ends.
struct TReaderAccess {
    static void Detach(CKTFileCacheApp::TReader& reader) {
        std::lock_guard registry(RegistryMutex());
        CKTFileCacheApp* cache = reader.m_pCache;
        if (!cache)
            return;
        {
            std::lock_guard lock(cache->m_lock);
            cache->ClearReaderLocked(reader);
        }
        auto& list = cache->m_readers;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const auto& r) { return r.get() == &reader; }),
                   list.end());
        reader.m_pCache = nullptr;
    }
};

namespace {

struct TThreadReaders {
    std::vector<std::shared_ptr<CKTFileCacheApp::TReader>> m_list;
    ~TThreadReaders() {
        for (auto& reader : m_list)
            TReaderAccess::Detach(*reader);
    }
};
thread_local TThreadReaders t_readers;

} // namespace

CKTFileCacheApp::TReader& CKTFileCacheApp::Reader() {
    for (auto& reader : t_readers.m_list) {
        if (reader->m_nSerial == m_nSerial) {
            if (reader->m_nGeneration != m_nGeneration.load(std::memory_order_acquire))
                SyncReader(*reader);
            return *reader;
        }
    }
    return AttachReader();
}

CKTFileCacheApp::TReader* CKTFileCacheApp::FindReader() {
    for (auto& reader : t_readers.m_list)
        if (reader->m_nSerial == m_nSerial)
            return reader.get();
    return nullptr;
}

CKTFileCacheApp::TReader& CKTFileCacheApp::AttachReader() {
    auto reader = std::make_shared<TReader>();
    reader->m_nSerial = m_nSerial;
    reader->m_pCache = this;
    {
        std::lock_guard registry(RegistryMutex());
        // Drop the readers of caches that are gone.
        auto& mine = t_readers.m_list;
        mine.erase(std::remove_if(mine.begin(), mine.end(),
                                  [](const auto& r) { return r->m_pCache == nullptr; }),
                   mine.end());
        m_readers.push_back(reader);
        std::lock_guard lock(m_lock);
        reader->m_nGeneration = m_nGeneration.load();
    }
    t_readers.m_list.push_back(reader);
    return *reader;
}

void CKTFileCacheApp::SyncReader(TReader& reader) {
    std::lock_guard lock(m_lock);
    ClearReaderLocked(reader);
    reader.m_nGeneration = m_nGeneration.load();
}

void CKTFileCacheApp::ClearReaderLocked(TReader& reader) {
    for (TCursor& cursor : reader.m_cursors)
        if (cursor.m_pBlock)
            UnpinLocked(cursor.m_pBlock);
    reader.m_cursors.clear();
    for (TNCCacheBlock*& pin : reader.m_pReadPins) {
        if (pin)
            UnpinLocked(pin);
        pin = nullptr;
    }
    reader.m_nNextPin = 0;
    reader.m_bNibByte = 0;
    reader.m_bNibFlag = 0;
    reader.m_nSaveIndex = kNibbleSaves;
}

// ---------------------------------------------------------------------------
// Object

CKTFileCacheApp* CKTFileCacheApp::GetDefaultObject(CKTProject* project) {
    static CKTFileCacheApp object(project);
    return &object;
}

CKTFileCacheApp::CKTFileCacheApp(CKTProject* project, CKTUsbFile* unitFile, DWORD poolBlocks)
    : m_pProject(project), m_pUsbFile(unitFile), m_pInjectedUsbFile(unitFile),
      m_dwOwnPoolBlocks(poolBlocks), m_nSerial(g_nextSerial.fetch_add(1)) {}

CKTFileCacheApp::~CKTFileCacheApp() {
    // No thread reads any more; readers still held by live threads are cut loose.
    std::lock_guard registry(RegistryMutex());
    for (auto& reader : m_readers)
        reader->m_pCache = nullptr;
    m_readers.clear();
}

void CKTFileCacheApp::SetPageKeeping(bool keep) {
    g_keepPages = keep;
}

void CKTFileCacheApp::SetPoolBlockCount(DWORD blocks) {
    g_poolBlocks = blocks ? blocks : kDefaultPoolBlocks;
}

void CKTFileCacheApp::SetReadErrorBoxProc(ReadErrorBoxProc proc) {
    g_readErrorBox = proc ? proc : &DefaultReadErrorBox;
}

void CKTFileCacheApp::Raise(DWORD code) {
    if (m_pProject)
        m_pProject->RaiseSoftException(code);
    throw CKTSoftException(code);
}

void CKTFileCacheApp::Filter() {
    if (m_pProject)
        m_pProject->FilterSoftException();
}

void CKTFileCacheApp::ResetObject() {
    m_dwResetThreadId = plat::GetCurrentThreadId();
    {
        std::lock_guard lock(m_lock);
        if (TReader* own = FindReader())
            ClearReaderLocked(*own);
        RetireLocked();
        if (TReader* own = FindReader())
            own->m_nGeneration = m_nGeneration.load();
    }
    m_wCardFirstFileNo = 0xFFFF;
    m_pUsbFile = m_pInjectedUsbFile ? m_pInjectedUsbFile
                                    : (m_pProject ? m_pProject->GetUsbFileApp() : nullptr);
}

void CKTFileCacheApp::FreeObject() {
    std::vector<std::shared_ptr<TNCFileUnit>> files;
    {
        std::lock_guard lock(m_lock);
        files = m_files;
    }
    {
        std::lock_guard io(m_ioLock);
        CKTUsbFile* usb = m_pUsbFile.load();
        for (auto& unit : files) {
            const int handle = unit->m_nHandle.exchange(-1);
            if (handle < 0 || !usb)
                continue;
            try {
                if (unit->m_wAttr & KT_FILEATTR_USER)
                    usb->ed_wfclose(handle);
                else
                    usb->ed_close(handle);
            } catch (const CKTSoftException&) {
                Filter();
            }
        }
    }
    {
        std::lock_guard lock(m_lock);
        if (TReader* own = FindReader())
            ClearReaderLocked(*own);
        RetireLocked();
        if (TReader* own = FindReader())
            own->m_nGeneration = m_nGeneration.load();
    }
    m_wCardFirstFileNo = 0xFFFF;
}

void CKTFileCacheApp::RetireLocked() {
    m_nGeneration.fetch_add(1, std::memory_order_release);
    // A file record may outlive the list in a call still running on another
    // thread; it must not lead that call to blocks of a dropped pool.
    for (auto& unit : m_files)
        std::fill(std::begin(unit->m_pHash), std::end(unit->m_pHash), nullptr);
    m_files.clear();
    m_bOpened = false;
    if (m_pPool) {
        if (m_pPool->m_dwPins != 0)
            m_retiredPools.push_back(std::move(m_pPool));
        m_pPool.reset();
    }
}

// ---------------------------------------------------------------------------
// Registration and lookup

WORD CKTFileCacheApp::AddOneDictFile(TKTFileInfo* info) {
    if (!info)
        return 0xFFFF;
    auto unit = std::make_shared<TNCFileUnit>();
    unit->m_wFileID = info->m_wFileID;
    unit->m_wMapNo = info->m_wMapNo;
    unit->m_wAttr = info->m_wAttr;
    unit->m_dwSize = info->m_dwSize;
    unit->m_strFileName = info->m_strFileName;
    unit->m_pOwner = info->m_pOwner;
    std::lock_guard lock(m_lock);
    if (m_files.size() >= kMaxFiles)
        return 0xFFFF;
    const WORD number = static_cast<WORD>(m_files.size());
    unit->m_wFileNo = number;
    m_files.push_back(std::move(unit));
    if ((info->m_wAttr & KT_FILEATTR_CARD) && m_wCardFirstFileNo.load() == 0xFFFF)
        m_wCardFirstFileNo = number;
    return number;
}

std::shared_ptr<TNCFileUnit> CKTFileCacheApp::FindUnit(WORD fileNo) {
    std::lock_guard lock(m_lock);
    return fileNo < m_files.size() ? m_files[fileNo] : nullptr;
}

std::shared_ptr<TNCFileUnit> CKTFileCacheApp::TakeUnit(WORD fileNo) {
    auto unit = FindUnit(fileNo);
    if (!unit)
        Raise(SOFTEXCEPTION_READWRITE);
    return unit;
}

TNCFileUnit* CKTFileCacheApp::GetFileUnit(WORD fileNo) {
    return TakeUnit(fileNo).get();
}

WORD CKTFileCacheApp::FileID2No(WORD fileID) {
    std::lock_guard lock(m_lock);
    for (const auto& unit : m_files)
        if (unit->m_wFileID == fileID)
            return unit->m_wFileNo;
    return 0xFFFF;
}

// The queries below ask for fields fixed at registration: they read them under the lock
// without keeping the record alive (the glyph server asks them for every character).

WORD CKTFileCacheApp::FileNo2ID(WORD fileNo) {
    std::lock_guard lock(m_lock);
    return fileNo < m_files.size() ? m_files[fileNo]->m_wFileID : 0xFFFF;
}

WORD CKTFileCacheApp::GetFileAttr(WORD fileNo) {
    std::lock_guard lock(m_lock);
    return fileNo < m_files.size() ? m_files[fileNo]->m_wAttr : 0;
}

int CKTFileCacheApp::IsUserCustomFileNo(WORD fileNo) {
    return (GetFileAttr(fileNo) & KT_FILEATTR_USER) ? 1 : 0;
}

int CKTFileCacheApp::IsCardFileNo(WORD fileNo) {
    return (GetFileAttr(fileNo) & KT_FILEATTR_CARD) ? 1 : 0;
}

int CKTFileCacheApp::IsUserCustomDictID(WORD id) {
    switch (id) {
    case 0xF001:
    case 0xF003:
    case 0xFFF2:
    case 0xFFF3:
    case 0xFFFB:
        return 0;
    default:
        return IsUserCustomFileNo(FileID2No(id));
    }
}

int CKTFileCacheApp::IsSDCardUserDict(WORD id) {
    const WORD attr = GetFileAttr(FileID2No(id));
    return (attr & KT_FILEATTR_USER) && (attr & KT_FILEATTR_CARD) ? 1 : 0;
}

int CKTFileCacheApp::IsSDCardDict(WORD id) {
    const WORD attr = GetFileAttr(FileID2No(id));
    return (attr & KT_FILEATTR_CARD) && !(attr & KT_FILEATTR_USER) ? 1 : 0;
}

int CKTFileCacheApp::IsUnicodeFileNo(WORD fileNo) {
    CKTFileObject* owner = nullptr;
    WORD id = 0xFFFF;
    {
        std::lock_guard lock(m_lock);
        if (fileNo < m_files.size()) {
            owner = m_files[fileNo]->m_pOwner;
            id = m_files[fileNo]->m_wFileID;
        }
    }
    return owner ? owner->IsUnicodeDictID(id) : 0;
}

WORD CKTFileCacheApp::GetCardFirstFileNo() {
    return m_wCardFirstFileNo.load();
}

WORD CKTFileCacheApp::GetFileTotal() {
    std::lock_guard lock(m_lock);
    return static_cast<WORD>(m_files.size());
}

BYTE CKTFileCacheApp::GetLockFlag() {
    return m_nReading.load() > 0 ? 1 : 0;
}

DWORD CKTFileCacheApp::GetUsedBlockCount() {
    std::lock_guard lock(m_lock);
    return m_pPool ? m_pPool->m_dwHandedOut + static_cast<DWORD>(m_pPool->m_extraBlocks.size()) : 0;
}

DWORD CKTFileCacheApp::GetPoolBlockCount() {
    std::lock_guard lock(m_lock);
    return m_pPool ? m_pPool->m_dwCapacity + static_cast<DWORD>(m_pPool->m_extraBlocks.size()) : 0;
}

// ---------------------------------------------------------------------------
// Set-up: pool and files

// The headers live in raw pages: a header is made by assigning it when it is handed out.
static_assert(std::is_trivially_default_constructible_v<TNCCacheBlock> &&
              std::is_trivially_destructible_v<TNCCacheBlock>);

void TNCBlockPool::TRegionFree::operator()(void* region) const {
    plat::VirtualFree(region, 0, plat::MEM_RELEASE);
}

bool CKTFileCacheApp::EnsurePoolLocked() {
    if (m_pPool)
        return true;
    const DWORD count = m_dwOwnPoolBlocks ? m_dwOwnPoolBlocks : g_poolBlocks.load();
    auto pool = std::unique_ptr<TNCBlockPool>(new (std::nothrow) TNCBlockPool);
    if (!pool)
        return false;
    // Left as the system gives them: the headers and bytes are written when a block is
    // first handed out, so untouched blocks take no memory.
    constexpr DWORD kType = plat::MEM_RESERVE | plat::MEM_COMMIT | plat::MEM_LARGE_PAGES;
    pool->m_pBlocks.reset(static_cast<TNCCacheBlock*>(
        plat::VirtualAlloc(nullptr, sizeof(TNCCacheBlock) * count, kType, plat::PAGE_READWRITE)));
    pool->m_pData.reset(static_cast<BYTE*>(plat::VirtualAlloc(
        nullptr, static_cast<std::size_t>(count) * kBlock, kType, plat::PAGE_READWRITE)));
    if (!pool->m_pBlocks || !pool->m_pData)
        return false;
    pool->m_dwCapacity = count;
    m_pPool = std::move(pool);
    return true;
}

int CKTFileCacheApp::InitialObject() {
    std::vector<std::shared_ptr<TNCFileUnit>> files;
    {
        std::lock_guard lock(m_lock);
        if (m_bOpened)
            return 0;
        if (!EnsurePoolLocked())
            return 0; // nothing is opened without a pool
        m_bOpened = true;
        files = m_files;
    }
    for (auto& unit : files) {
        if (unit->m_wAttr & KT_FILEATTR_CARD)
            continue; // opened on first use
        std::lock_guard io(m_ioLock);
        if (unit->m_wNeedOpen.load())
            OpenFile(*unit, true);
    }
    return 0;
}

void CKTFileCacheApp::OpenFile(TNCFileUnit& unit, bool compare) {
    CKTUsbFile* usb = m_pUsbFile.load();
    if (!usb)
        Raise(SOFTEXCEPTION_READWRITE);
    // A user file, also one on the card, is opened by the wide-file commands:
    // its blocks are read with ed_wfseek/ed_wfread, which take their handles.
    const bool user = (unit.m_wAttr & KT_FILEATTR_USER) != 0;
    const int handle = user ? usb->ed_rb_wfopen(unit.m_strFileName.c_str())
                            : usb->ed_rb_open(Narrow(unit.m_strFileName).c_str());
    if (handle < 0) {
        // Not on the unit: nothing can be read from it. At the connect, while the unit still
        // answers, that is a configuration naming a file that is not there.
        if (compare && !user && m_pProject && usb->GetConnectedState() == 1 &&
            usb->GetUsbState() == 1)
            m_pProject->SetConfigFault(NotOnTheUnit(unit));
        Raise(SOFTEXCEPTION_READWRITE);
    }
    unit.m_nHandle = handle;
    const int size = user ? usb->ed_wfseek(handle, 0, 2) : usb->ed_seek(handle, 0, 2);
    const DWORD expected = unit.m_dwSize.load();
    if (size < 0 || (compare && expected != 0 && static_cast<DWORD>(size) != expected)) {
        unit.m_nHandle = -1;
        if (user)
            usb->ed_wfclose(handle);
        else
            usb->ed_close(handle);
        Raise(SOFTEXCEPTION_READWRITE);
    }
    unit.m_dwSize = static_cast<DWORD>(size);
    unit.m_wNeedOpen = 0;
}

std::string CKTFileCacheApp::NotOnTheUnit(const TNCFileUnit& unit) {
    std::string text = plat::Utf16ToUtf8(unit.m_strFileName) + ": not on the unit (named by ";
    auto* dict = dynamic_cast<CKTDictionary*>(unit.m_pOwner);
    const WCHAR* section = dict ? dict->GetDictEnglishName() : nullptr;
    if (section && *section)
        text += "FileName in [" + plat::Utf16ToUtf8(section) + "]";
    else
        text += "a file key in [CARDINFO]";
    return text + " and DataPath in [CARDINFO] of the unit's configuration)";
}

void CKTFileCacheApp::OpenOnFirstUse(TNCFileUnit& unit) {
    std::lock_guard io(m_ioLock);
    if (!unit.m_wNeedOpen.load())
        return;
    try {
        OpenFile(unit, false);
    } catch (const CKTSoftException&) {
        // Reported here; the positioning goes on and its block read fails.
        Filter();
    }
}

// ---------------------------------------------------------------------------
// Pool and pins (m_lock held)

void CKTFileCacheApp::PinLocked(TNCCacheBlock* block) {
    ++block->m_dwPins;
    ++block->m_pPool->m_dwPins;
}

void CKTFileCacheApp::UnpinLocked(TNCCacheBlock* block) {
    --block->m_dwPins;
    TNCBlockPool* pool = block->m_pPool;
    if (--pool->m_dwPins == 0 && pool != m_pPool.get()) {
        m_retiredPools.erase(std::remove_if(m_retiredPools.begin(), m_retiredPools.end(),
                                            [pool](const auto& p) { return p.get() == pool; }),
                             m_retiredPools.end());
    }
}

void CKTFileCacheApp::UnlinkLocked(TNCCacheBlock* block) {
    TNCBlockPool& pool = *block->m_pPool;
    (block->m_pNewer ? block->m_pNewer->m_pOlder : pool.m_pNewest) = block->m_pOlder;
    (block->m_pOlder ? block->m_pOlder->m_pNewer : pool.m_pOldest) = block->m_pNewer;
    if (block->m_pPrev)
        block->m_pPrev->m_pNext = block->m_pNext;
    else if (block->m_pUnit)
        block->m_pUnit->m_pHash[ChainOf(block->m_dwAddr)] = block->m_pNext;
    if (block->m_pNext)
        block->m_pNext->m_pPrev = block->m_pPrev;
    block->m_pNewer = block->m_pOlder = block->m_pPrev = block->m_pNext = nullptr;
    block->m_bValid = 0;
    block->m_pUnit = nullptr;
    block->m_dwAddr = kNoAddress;
}

TNCCacheBlock* CKTFileCacheApp::TakeFreeBlockLocked(TNCBlockPool& pool) {
    auto fresh = [&pool](TNCCacheBlock* block, BYTE* data) {
        *block = TNCCacheBlock{};
        block->m_dwAddr = kNoAddress;
        block->m_dwLength = kBlock;
        block->m_pData = data;
        block->m_pPool = &pool;
        return block;
    };
    if (pool.m_dwHandedOut < pool.m_dwCapacity) {
        const DWORD index = pool.m_dwHandedOut++;
        return fresh(&pool.m_pBlocks[index],
                     pool.m_pData.get() + static_cast<std::size_t>(index) * kBlock);
    }
    for (TNCCacheBlock* block = pool.m_pOldest; block; block = block->m_pNewer) {
        if (block->m_dwPins == 0) {
            UnlinkLocked(block);
            return block;
        }
    }
    // Every block is held by a cursor or an NC_Read pointer: add one.
    auto header = std::unique_ptr<TNCCacheBlock>(new (std::nothrow) TNCCacheBlock);
    auto data = std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[kBlock]);
    if (!header || !data)
        return nullptr;
    TNCCacheBlock* block = fresh(header.get(), data.get());
    pool.m_extraBlocks.push_back(std::move(header));
    pool.m_extraData.push_back(std::move(data));
    return block;
}

// ---------------------------------------------------------------------------
// Positioning

void CKTFileCacheApp::CheckTerminate() {
    if (!m_pProject || !m_pProject->NeedTerminateSearch())
        return;
    CKTThread* thread = m_pProject->GetActivedThread();
    if (IsSearchThread(thread))
        thread->TerminateKTThread(); // does not return on the search thread
}

CKTFileCacheApp::TCursor& CKTFileCacheApp::CursorOf(TReader& reader, WORD fileNo) {
    if (fileNo >= reader.m_cursors.size()) {
        TakeUnit(fileNo); // raises for a bad number
        reader.m_cursors.resize(static_cast<std::size_t>(fileNo) + 1);
    }
    return reader.m_cursors[fileNo];
}

DWORD CKTFileCacheApp::RunPages(TNCFileUnit& unit, DWORD pageAddr, TReader& reader) {
    if (!g_keepPages.load())
        return 1;
    {
        std::lock_guard lock(m_lock);
        if (!m_pPool || m_pPool->m_dwCapacity < kPageKeepingMinBlocks)
            return 1;
    }
    const DWORD size = unit.m_dwSize.load();
    // Forward: at the page after the last run, or a few pages past it (a walk that skips
    // the blocks it has no use for still moves forward).
    DWORD pages = 1;
    for (const TReader::TRun& run : reader.m_runs)
        if (run.m_wFile == unit.m_wFileNo && pageAddr >= run.m_dwNext &&
            pageAddr - run.m_dwNext <= kRunGapPages * kPageBytes)
            pages = std::max(pages, std::min(2 * run.m_dwPages, kRunPages));
    if (reader.m_dwCopyEnd > pageAddr)
        pages = std::max(pages, (reader.m_dwCopyEnd - pageAddr + kPageBytes - 1) / kPageBytes);
    pages = std::min(pages, kRunPages);
    if (size > pageAddr)
        pages = std::min(pages, (size - pageAddr + kPageBytes - 1) / kPageBytes);
    else
        pages = 1;
    // Stops before a page whose first block is cached: its bytes are here already.
    std::lock_guard lock(m_lock);
    for (DWORD i = 1; i < pages; ++i) {
        const DWORD at = pageAddr + i * kPageBytes;
        for (TNCCacheBlock* block = unit.m_pHash[ChainOf(at)]; block; block = block->m_pNext)
            if (block->m_dwAddr == at)
                return i;
    }
    return std::max<DWORD>(pages, 1);
}

const BYTE* CKTFileCacheApp::ReadBlockFromUnit(TNCFileUnit& unit, DWORD blockAddr, TReader& reader,
                                               TReadSpan& span) {
    CKTUsbFile* usb = m_pUsbFile.load();
    const int handle = unit.m_nHandle.load();
    if (!usb || handle < 0 || handle > 0xFFFF)
        Raise(SOFTEXCEPTION_SECTOR); // the file is not open: the block cannot be brought in
    if (unit.m_wAttr & KT_FILEATTR_USER) {
        std::lock_guard io(m_ioLock);
        if (usb->ed_wfseek(handle, static_cast<LONG>(blockAddr), 0) == -1)
            return nullptr;
        const int got = usb->ed_wfread(handle, reader.m_page, kBlock);
        if (got < 0)
            return nullptr;
        // Bytes past the end of the file read as zeros, never as an older block's.
        const DWORD kept = std::min<DWORD>(static_cast<DWORD>(got), kBlock);
        std::memset(reader.m_page + kept, 0, kBlock - kept);
        span = {reader.m_page, blockAddr, kBlock};
        return reader.m_page;
    }
    const DWORD pageAddr = blockAddr & ~(kPageBytes - 1);
    DWORD pages = RunPages(unit, pageAddr, reader);
    const BYTE* data = ReadPagesFromUnit(*usb, handle, pageAddr, pages, reader);
    if (!data)
        return nullptr;
    // The run continues the stream it went on from, else takes the least recently used one.
    TReader::TRun* slot = &reader.m_runs[0];
    for (TReader::TRun& run : reader.m_runs) {
        if (run.m_wFile == unit.m_wFileNo && pageAddr >= run.m_dwNext &&
            pageAddr - run.m_dwNext <= kRunGapPages * kPageBytes) {
            slot = &run;
            break;
        }
        if (run.m_nUsed < slot->m_nUsed)
            slot = &run;
    }
    *slot = {unit.m_wFileNo, pageAddr + pages * kPageBytes, pages, ++reader.m_nRunClock};
    span = {data, pageAddr, pages * kPageBytes};
    return data + (blockAddr - pageAddr);
}

const BYTE* CKTFileCacheApp::ReadPagesFromUnit(CKTUsbFile& usb, int handle, DWORD pageAddr,
                                               DWORD& pages, TReader& reader) {
    const BYTE a = static_cast<BYTE>(pageAddr >> 28);
    const BYTE c = static_cast<BYTE>(pageAddr >> 20);
    const BYTE d = static_cast<BYTE>(pageAddr >> 12);
    if (pages > 1 && !reader.m_pRun)
        reader.m_pRun.reset(new (std::nothrow) BYTE[kRunPages * kPageBytes]);
    if (pages > 1 && reader.m_pRun &&
        usb.ReadPhySectRun(a, static_cast<WORD>(handle), c, reader.m_pRun.get(),
                           pages * (kPageBytes / kBlock), d) >= 0)
        return reader.m_pRun.get();
    // One page: also where the unit file object reads no runs.
    pages = 1;
    if (usb.ReadPhySect(a, static_cast<WORD>(handle), c, reader.m_page, 8, d) < 0) {
        g_readErrorBox.load()("Read Error");
        return nullptr;
    }
    return reader.m_page;
}

DWORD CKTFileCacheApp::NC_SetAddr(WORD fileNo, DWORD address) {
    return SetAddr(Reader(), fileNo, address);
}

DWORD CKTFileCacheApp::SetAddr(TReader& reader, WORD fileNo, DWORD address) {
    plat::SafePoint(); // a held search thread waits here, then sees the terminate flag at once
    CheckTerminate();
    const DWORD addr = address & kAddrMask;
    const DWORD blockAddr = address & kBlockMask;
    m_nLookups.fetch_add(1, std::memory_order_relaxed);
    if (fileNo < reader.m_cursors.size()) {
        TCursor& cursor = reader.m_cursors[fileNo];
        if (cursor.m_pData && cursor.m_dwBlockAddr == blockAddr) {
            cursor.m_dwOffset = addr - blockAddr; // still in the pinned current block
            m_nHits.fetch_add(1, std::memory_order_relaxed);
            return addr;
        }
    }
    std::shared_ptr<TNCFileUnit> unit = TakeUnit(fileNo);
    if (fileNo >= reader.m_cursors.size())
        reader.m_cursors.resize(static_cast<std::size_t>(fileNo) + 1);
    CReadingScope reading(m_nReading);
    if (unit->m_wNeedOpen.load())
        OpenOnFirstUse(*unit);

    // Moves the cursor onto a pinned block (m_lock held).
    auto attach = [&](TNCCacheBlock* block) {
        TCursor& cursor = reader.m_cursors[fileNo];
        if (block)
            PinLocked(block);
        if (cursor.m_pBlock)
            UnpinLocked(cursor.m_pBlock);
        cursor.m_pBlock = block;
        cursor.m_pData = block ? block->m_pData : nullptr;
        cursor.m_dwBlockAddr = blockAddr;
        cursor.m_dwOffset = addr - blockAddr;
        cursor.m_dwPending = addr;
    };
    auto lookup = [&](DWORD at) -> TNCCacheBlock* {
        TNCCacheBlock* block = unit->m_pHash[ChainOf(at)];
        while (block && block->m_dwAddr != at)
            block = block->m_pNext;
        return block;
    };

    bool stale = false;
    {
        std::lock_guard lock(m_lock);
        if (reader.m_nGeneration != m_nGeneration.load()) {
            stale = true;
        } else if (TNCCacheBlock* block = lookup(blockAddr)) {
            attach(block);
            m_nHits.fetch_add(1, std::memory_order_relaxed);
            if (std::vector<std::uint64_t>* rec = m_pRecorder.load())
                rec->push_back(std::uint64_t(fileNo) << 32 | blockAddr);
            return addr;
        }
    }
    if (stale) {
        // The connection was dropped while this call ran: its file is gone.
        reading.Leave();
        SyncReader(reader);
        Raise(SOFTEXCEPTION_READWRITE);
    }

    // Not cached: read it from the unit, outside the pool lock.
    const bool boost = m_pProject && m_pProject->GetCurrentKTThread() &&
                       plat::GetCurrentThreadId() != m_dwResetThreadId.load();
    if (boost)
        plat::SetThreadPriority(plat::GetCurrentThread(), plat::THREAD_PRIORITY_ABOVE_NORMAL);
    const BYTE* bytes = nullptr;
    TReadSpan span;
    if (std::vector<std::uint64_t>* rec = m_pRecorder.load())
        rec->push_back(std::uint64_t(fileNo) << 32 | blockAddr);
    try {
        bytes = ReadBlockFromUnit(*unit, blockAddr, reader, span);
    } catch (const CKTSoftException&) {
        Filter();
        reading.Leave();
        if (boost)
            plat::SetThreadPriority(plat::GetCurrentThread(), plat::THREAD_PRIORITY_BELOW_NORMAL);
        Raise(SOFTEXCEPTION_SECTOR);
    }
    if (boost)
        plat::SetThreadPriority(plat::GetCurrentThread(), plat::THREAD_PRIORITY_BELOW_NORMAL);

    {
        std::lock_guard lock(m_lock);
        if (reader.m_nGeneration != m_nGeneration.load()) {
            stale = true;
        } else if (!bytes) {
            attach(nullptr); // nothing cached: the cursor waits at the address
            return kNoAddress;
        } else if (TNCCacheBlock* cached = lookup(blockAddr)) {
            attach(cached); // another thread brought it in meanwhile
            return addr;
        } else {
            // The cursor lets go of its old block first, so that strict load
            // order can replace it.
            attach(nullptr);
            if (TNCCacheBlock* block = CacheBlockLocked(*unit, blockAddr, bytes)) {
                attach(block); // pinned: keeping the page's other blocks cannot replace it
                // Not in a pool too small to hold a page beside what the readers use.
                if (!(unit->m_wAttr & KT_FILEATTR_USER) && g_keepPages.load() &&
                    m_pPool->m_dwCapacity >= kPageKeepingMinBlocks) {
                    // The rest of what was read, inside the file and not cached yet.
                    const DWORD size = unit->m_dwSize.load();
                    for (DWORD at = 0; at < span.m_dwBytes; at += kBlock) {
                        const DWORD other = span.m_dwAddr + at;
                        if (other == blockAddr || other >= size)
                            continue;
                        if (!lookup(other) && !CacheBlockLocked(*unit, other, span.m_pData + at))
                            break;
                    }
                }
                return addr;
            }
        }
    }
    reading.Leave();
    if (stale) {
        SyncReader(reader);
        Raise(SOFTEXCEPTION_READWRITE);
    }
    Raise(SOFTEXCEPTION_SECTOR); // no memory to hold the block: it cannot be brought in
}

TNCCacheBlock* CKTFileCacheApp::CacheBlockLocked(TNCFileUnit& unit, DWORD blockAddr,
                                                 const BYTE* bytes) {
    TNCCacheBlock* block = EnsurePoolLocked() ? TakeFreeBlockLocked(*m_pPool) : nullptr;
    if (!block)
        return nullptr;
    std::memcpy(block->m_pData, bytes, kBlock);
    block->m_dwAddr = blockAddr;
    block->m_bValid = 1;
    block->m_pUnit = &unit;
    TNCCacheBlock*& head = unit.m_pHash[ChainOf(blockAddr)];
    block->m_pNext = head;
    if (head)
        head->m_pPrev = block;
    head = block;
    block->m_pOlder = m_pPool->m_pNewest;
    if (m_pPool->m_pNewest)
        m_pPool->m_pNewest->m_pNewer = block;
    m_pPool->m_pNewest = block;
    if (!m_pPool->m_pOldest)
        m_pPool->m_pOldest = block;
    return block;
}

bool CKTFileCacheApp::Refill(TReader& reader, WORD fileNo) {
    {
        TCursor& cursor = reader.m_cursors[fileNo];
        if (cursor.m_pData && cursor.m_dwOffset < kBlock)
            return true;
        const DWORD next = cursor.m_pData ? cursor.m_dwBlockAddr + kBlock : cursor.m_dwPending;
        if (SetAddr(reader, fileNo, next) == kNoAddress)
            return false;
    }
    const TCursor& cursor = reader.m_cursors[fileNo];
    return cursor.m_pData && cursor.m_dwOffset < kBlock;
}

// ---------------------------------------------------------------------------
// Byte readers

BYTE CKTFileCacheApp::Byte(TReader& reader, WORD fileNo) {
    if (fileNo < reader.m_cursors.size()) {
        TCursor& cursor = reader.m_cursors[fileNo];
        if (cursor.m_pData && cursor.m_dwOffset < kBlock)
            return cursor.m_pData[cursor.m_dwOffset++];
    }
    return TakeByte(reader, fileNo);
}

BYTE CKTFileCacheApp::TakeByte(TReader& reader, WORD fileNo) {
    CursorOf(reader, fileNo);
    if (!Refill(reader, fileNo)) {
        ++reader.m_cursors[fileNo].m_dwPending; // an unreadable byte reads as 0
        return 0;
    }
    TCursor& cursor = reader.m_cursors[fileNo];
    return cursor.m_pData[cursor.m_dwOffset++];
}

DWORD CKTFileCacheApp::NC_GetAddr(WORD fileNo) {
    TReader& reader = Reader();
    const TCursor& cursor = CursorOf(reader, fileNo);
    return cursor.m_pData ? cursor.m_dwBlockAddr + cursor.m_dwOffset : cursor.m_dwPending;
}

BYTE CKTFileCacheApp::NC_GetByte(WORD fileNo) {
    return Byte(Reader(), fileNo);
}

WORD CKTFileCacheApp::NC_GetWord(WORD fileNo) {
    TReader& reader = Reader();
    const WORD b0 = Byte(reader, fileNo);
    const WORD b1 = Byte(reader, fileNo);
    return static_cast<WORD>(b0 | (b1 << 8));
}

DWORD CKTFileCacheApp::NC_GetDWord(WORD fileNo) {
    TReader& reader = Reader();
    DWORD value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<DWORD>(Byte(reader, fileNo)) << (8 * i);
    return value;
}

WORD CKTFileCacheApp::NC_Get2Byte(WORD fileNo) {
    TReader& reader = Reader();
    const WORD b0 = Byte(reader, fileNo);
    const WORD b1 = Byte(reader, fileNo);
    return static_cast<WORD>((b0 << 8) | b1);
}

DWORD CKTFileCacheApp::NC_Get4Byte(WORD fileNo) {
    TReader& reader = Reader();
    DWORD value = 0;
    for (int i = 0; i < 4; ++i)
        value = (value << 8) | Byte(reader, fileNo);
    return value;
}

bool CKTFileCacheApp::CopyOut(TReader& reader, WORD fileNo, BYTE* destination, DWORD length) {
    // The blocks the copy still needs may come in with the block it misses first.
    TCopyEndReset<TReader> copyEnd{reader};
    {
        const TCursor& cursor = reader.m_cursors[fileNo];
        const std::uint64_t from =
            cursor.m_pData ? cursor.m_dwBlockAddr + cursor.m_dwOffset : cursor.m_dwPending;
        reader.m_dwCopyEnd = static_cast<DWORD>(std::min<std::uint64_t>(from + length, kAddrMask));
    }
    bool whole = true;
    while (length > 0) {
        if (!Refill(reader, fileNo)) {
            TCursor& cursor = reader.m_cursors[fileNo];
            const DWORD n = std::min(length, kBlock - (cursor.m_dwPending & (kBlock - 1)));
            std::memset(destination, 0, n);
            cursor.m_dwPending += n;
            destination += n;
            length -= n;
            whole = false;
            continue;
        }
        TCursor& cursor = reader.m_cursors[fileNo];
        const DWORD n = std::min(length, kBlock - cursor.m_dwOffset);
        std::memcpy(destination, cursor.m_pData + cursor.m_dwOffset, n);
        cursor.m_dwOffset += n;
        destination += n;
        length -= n;
    }
    return whole;
}

void CKTFileCacheApp::PinForRead(TReader& reader, TNCCacheBlock* block) {
    const unsigned newest = (reader.m_nNextPin + kReadRing - 1) % kReadRing;
    if (reader.m_pReadPins[newest] == block)
        return; // already held by the newest slot, which is released last
    std::lock_guard lock(m_lock);
    TNCCacheBlock*& slot = reader.m_pReadPins[reader.m_nNextPin];
    PinLocked(block);
    if (slot)
        UnpinLocked(slot);
    slot = block;
    reader.m_nNextPin = (reader.m_nNextPin + 1) % kReadRing;
}

BYTE* CKTFileCacheApp::NextCopyBuffer(TReader& reader) {
    std::unique_ptr<BYTE[]>& buffer = reader.m_pCopy[reader.m_nNextCopy];
    if (!buffer)
        buffer.reset(new (std::nothrow) BYTE[kCopyBufferBytes]);
    if (!buffer)
        return nullptr;
    reader.m_nNextCopy = (reader.m_nNextCopy + 1) % kReadRing;
    return buffer.get();
}

const BYTE* CKTFileCacheApp::NC_Read(WORD fileNo, DWORD length) {
    TReader& reader = Reader();
    CursorOf(reader, fileNo);
    if (length == 0)
        return nullptr;
    if (!reader.m_cursors[fileNo].m_pData) // not positioned yet, or its block could not be read
        SetAddr(reader, fileNo, reader.m_cursors[fileNo].m_dwPending);
    TCursor& cursor = reader.m_cursors[fileNo];
    const DWORD offset = cursor.m_pData ? cursor.m_dwOffset : (cursor.m_dwPending & (kBlock - 1));
    if (length > kCopyBufferBytes - offset)
        return nullptr;
    if (cursor.m_pData && offset + length <= kBlock) {
        const BYTE* run = cursor.m_pData + offset;
        cursor.m_dwOffset += length;
        PinForRead(reader, cursor.m_pBlock);
        return run;
    }
    BYTE* buffer = NextCopyBuffer(reader);
    if (!buffer)
        return nullptr;
    CopyOut(reader, fileNo, buffer, length);
    return buffer;
}

void CKTFileCacheApp::Prefetch(WORD fileNo, DWORD address, DWORD length) {
    address &= kAddrMask;
    {
        std::lock_guard lock(m_lock);
        // Only where runs are read, and never more than a quarter of the pool.
        if (!g_keepPages.load() || !EnsurePoolLocked() ||
            m_pPool->m_dwCapacity < kPageKeepingMinBlocks ||
            length / kBlock > m_pPool->m_dwCapacity / 4)
            return;
    }
    TReader& reader = Reader();
    TCursor& cursor = CursorOf(reader, fileNo);
    const DWORD size = TakeUnit(fileNo)->m_dwSize.load();
    const DWORD end =
        static_cast<DWORD>(std::min<std::uint64_t>(std::uint64_t(address) + length, size));
    if (address >= end)
        return;
    // The walk moves this thread's cursor: it goes back where it was afterwards.
    const bool placed = cursor.m_pData != nullptr;
    const DWORD back = placed ? cursor.m_dwBlockAddr + cursor.m_dwOffset : cursor.m_dwPending;
    TCopyEndReset<TReader> copyEnd{reader};
    reader.m_dwCopyEnd = end;
    for (DWORD at = address & ~(kPageBytes - 1); at < end; at += kPageBytes)
        if (SetAddr(reader, fileNo, at) == kNoAddress)
            break; // a failed read: the readers will ask again
    reader.m_dwCopyEnd = 0;
    if (placed)
        SetAddr(reader, fileNo, back);
    else
        reader.m_cursors[fileNo].m_dwPending = back;
}

int CKTFileCacheApp::NC_ReadEx(WORD fileNo, void* destination, DWORD length) {
    TReader& reader = Reader();
    CursorOf(reader, fileNo);
    if (destination && length > 0)
        CopyOut(reader, fileNo, static_cast<BYTE*>(destination), length);
    return 0;
}

int CKTFileCacheApp::NC_ReadExMp3(WORD fileNo, void* destination, DWORD length, DWORD address) {
    std::shared_ptr<TNCFileUnit> unit = TakeUnit(fileNo);
    // A read that reaches past the file's end, or whose blocks could not be read, gives -1
    // (the bytes it did not get read as zeros): the player ends the sound there.
    if (!(unit->m_wAttr & KT_FILEATTR_USER)) {
        TReader& reader = Reader();
        SetAddr(reader, fileNo, address);
        if (!destination || length == 0)
            return 0;
        const bool inside = std::uint64_t(address & kAddrMask) + length <= unit->m_dwSize.load();
        return CopyOut(reader, fileNo, static_cast<BYTE*>(destination), length) && inside ? 0 : -1;
    }
    // A user file is read directly, past the cache.
    CReadingScope reading(m_nReading);
    try {
        if (unit->m_wNeedOpen.load())
            OpenOnFirstUse(*unit);
        if (length > 0 && !destination)
            return -1;
        DWORD got = 0;
        return ReadUserFile(*unit, static_cast<BYTE*>(destination), length, address, &got) &&
                       got == length
                   ? 0
                   : -1;
    } catch (const CKTSoftException&) {
        Filter();
        return -1;
    }
}

bool CKTFileCacheApp::ReadUserFile(TNCFileUnit& unit, BYTE* destination, DWORD length,
                                   DWORD address, DWORD* read) {
    CKTUsbFile* usb = m_pUsbFile.load();
    std::lock_guard io(m_ioLock);
    const int handle = unit.m_nHandle.load();
    if (!usb || handle < 0)
        return false;
    if (usb->ed_wfseek(handle, static_cast<LONG>(address & kAddrMask), 0) == -1)
        return false;
    if (length == 0)
        return true;
    const int got = usb->ed_wfread(handle, destination, length);
    if (got < 0)
        return false;
    // Bytes past the end of the file read as zeros.
    const DWORD kept = std::min<DWORD>(static_cast<DWORD>(got), length);
    std::memset(destination + kept, 0, length - kept);
    if (read)
        *read = kept;
    return true;
}

int CKTFileCacheApp::NC_ReadExDirect(WORD fileNo, void* destination, DWORD length, DWORD address) {
    std::shared_ptr<TNCFileUnit> unit = TakeUnit(fileNo);
    TReader& reader = Reader();
    const std::uint32_t generation = reader.m_nGeneration;
    CReadingScope reading(m_nReading);
    if (unit->m_wNeedOpen.load())
        OpenOnFirstUse(*unit); // also for length 0, which only opens the file
    if (length == 0)
        return 0;
    if (!destination)
        return -1;
    BYTE* out = static_cast<BYTE*>(destination);
    DWORD at = address & kAddrMask;
    DWORD left = length;
    bool whole = true;
    bool stale = false;
    try {
        if (unit->m_wAttr & KT_FILEATTR_USER)
            return ReadUserFile(*unit, out, length, at) ? 0 : -1;
        CKTUsbFile* usb = m_pUsbFile.load();
        const int handle = unit->m_nHandle.load();
        if (!usb || handle < 0 || handle > 0xFFFF)
            Raise(SOFTEXCEPTION_SECTOR); // the file is not open: it cannot be read
        const DWORD size = unit->m_dwSize.load();
        // Runs as long as one exchange carries, each straight into the destination's place;
        // nothing enters the pool, so the bytes are held once, by the caller.
        while (left > 0 && at < size) {
            plat::SafePoint();
            CheckTerminate();
            if (m_nGeneration.load() != generation) {
                stale = true; // the connection was dropped meanwhile: its file is gone
                break;
            }
            const DWORD pageAddr = at & ~(kPageBytes - 1);
            const std::uint64_t want = std::min<std::uint64_t>(std::uint64_t(at) + left, size);
            DWORD pages = static_cast<DWORD>((want - pageAddr + kPageBytes - 1) / kPageBytes);
            pages = g_keepPages.load() ? std::min(pages, kRunPages) : 1;
            const BYTE* data = ReadPagesFromUnit(*usb, handle, pageAddr, pages, reader);
            const DWORD skip = at - pageAddr;
            const DWORD n = static_cast<DWORD>(
                std::min<std::uint64_t>(left, std::uint64_t(pages) * kPageBytes - skip));
            if (data)
                std::memcpy(out, data + skip, n);
            else
                std::memset(out, 0, n); // after the read-error box, as a cached read
            whole = whole && data;
            out += n;
            at += n;
            left -= n;
        }
    } catch (const CKTSoftException&) {
        Filter();
        reading.Leave();
        Raise(SOFTEXCEPTION_SECTOR);
    }
    reading.Leave();
    if (stale) {
        SyncReader(reader);
        Raise(SOFTEXCEPTION_READWRITE);
    }
    std::memset(out, 0, left); // past the end of the file
    return whole ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Nibble readers (state of the calling thread)

DWORD CKTFileCacheApp::ED_SetAddr(WORD fileNo, DWORD address) {
    TReader& reader = Reader();
    reader.m_bNibFlag = (address & kNibbleLow) ? 1 : 0;
    const DWORD result = SetAddr(reader, fileNo, address);
    reader.m_bNibByte = Byte(reader, fileNo);
    return result;
}

DWORD CKTFileCacheApp::ED_GetAddr(WORD fileNo) {
    TReader& reader = Reader();
    const TCursor& cursor = CursorOf(reader, fileNo);
    const DWORD at = cursor.m_pData ? cursor.m_dwBlockAddr + cursor.m_dwOffset : cursor.m_dwPending;
    return (at - 1) | (reader.m_bNibFlag ? kNibbleLow : 0);
}

BYTE CKTFileCacheApp::ED_GetNib(WORD fileNo) {
    TReader& reader = Reader();
    if (!reader.m_bNibFlag) {
        reader.m_bNibFlag = 1;
        return static_cast<BYTE>(reader.m_bNibByte >> 4);
    }
    const BYTE nibble = reader.m_bNibByte & 0x0F;
    reader.m_bNibByte = Byte(reader, fileNo);
    reader.m_bNibFlag = 0;
    return nibble;
}

BYTE CKTFileCacheApp::ED_GetByte(WORD fileNo) {
    TReader& reader = Reader();
    const BYTE next = Byte(reader, fileNo);
    const BYTE result = reader.m_bNibFlag
                            ? static_cast<BYTE>((reader.m_bNibByte << 4) | (next >> 4))
                            : reader.m_bNibByte;
    reader.m_bNibByte = next;
    return result;
}

WORD CKTFileCacheApp::ED_Get2Byte(WORD fileNo) {
    TReader& reader = Reader();
    const WORD hi = Byte(reader, fileNo);
    const WORD lo = Byte(reader, fileNo);
    const WORD w = static_cast<WORD>((hi << 8) | lo);
    const WORD result = reader.m_bNibFlag ? static_cast<WORD>((reader.m_bNibByte << 12) | (w >> 4))
                                          : static_cast<WORD>((reader.m_bNibByte << 8) | (w >> 8));
    reader.m_bNibByte = static_cast<BYTE>(w & 0xFF);
    return result;
}

void CKTFileCacheApp::ED_SaveAddr(WORD fileNo) {
    TReader& reader = Reader();
    const DWORD at = NC_GetAddr(fileNo);
    if (reader.m_nSaveIndex == 0)
        return; // all ten places are taken
    reader.m_saved[--reader.m_nSaveIndex] = {at, reader.m_bNibFlag, reader.m_bNibByte};
}

void CKTFileCacheApp::ED_RestoreAddr(WORD fileNo) {
    TReader& reader = Reader();
    CursorOf(reader, fileNo);
    if (reader.m_nSaveIndex >= kNibbleSaves)
        return; // nothing saved
    const TReader::TSaved saved = reader.m_saved[reader.m_nSaveIndex++];
    SetAddr(reader, fileNo, saved.m_dwAddr);
    reader.m_bNibFlag = saved.m_bFlag;
    reader.m_bNibByte = saved.m_bByte;
}
