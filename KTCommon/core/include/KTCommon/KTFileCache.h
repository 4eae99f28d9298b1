// CKTFileCache / CKTFileCacheApp: the block cache through which the engine
// reads every unit file by file number.
//
// Files are registered once per connection under a 16-bit file ID and get a
// 16-bit file number; readers position a cursor at a byte address and take
// bytes, 16- and 32-bit values, runs of bytes or 4-bit nibbles, while the
// cache fetches 512-byte blocks from the unit on demand and keeps them. The
// slots of CKTFileCache are the exported interface, in their fixed order; the
// class itself gives the interface's defaults (0xFFFF from AddOneDictFile,
// FileID2No and FileNo2ID, 1 from InitialObject, 0 from the other operations
// with a result, nothing otherwise). CKTFileCacheApp is the working cache,
// one per process, returned by GetDefaultObject.
//
// The engine root relies on: GetDefaultObject(project), ResetObject at every
// connect, InitialObject and GetFileTotal after the files are registered,
// FreeObject at disconnect, GetLockFlag (non-zero while a block is being
// read; the keep-alive skips then), NC_ReadExMp3 for the player, and the
// NC_/ED_ readers and file queries that CKTProject forwards unchanged.
//
// Threads. The user-interface, search and player threads read at the same
// time, so the cache keeps what would otherwise be shared between them apart:
//  - every thread has its own cursor for each file, its own nibble-reader
//    state and its own NC_Read copy buffers; one thread's reads never move
//    another thread's position;
//  - the block pool, the hash chains and the load-order list are guarded by
//    one mutex; a block is pinned while a cursor points into it or while an
//    NC_Read pointer into it may still be in use, and replacement skips
//    pinned blocks, so a block is never overwritten under a reader;
//  - reading within a thread's current block takes no lock at all: the
//    block is pinned, so its bytes cannot change.
// An NC_Read pointer stays valid until the same thread has made 16 more
// NC_Read calls (any file), and at most until FreeObject or ResetObject.
#pragma once

#include "platform/types.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CKTProject;
class CKTUsbFile;

/// Attribute bits of a registered file that the cache itself acts on.
/// User file, reached by UTF-16 name through the wide-file commands.
inline constexpr WORD KT_FILEATTR_USER = 0x10;
/// Card file, opened on first use.
inline constexpr WORD KT_FILEATTR_CARD = 0x200;

// clang-format off
/// Common base of cards and dictionaries: the owner of registered unit files.
class CKTFileObject {
public:
    CKTFileObject() = default;
    virtual ~CKTFileObject();                                  // 0
    /// File name registered for a file ID; null when this object has none.
    virtual const WCHAR* GetFileNameByID(WORD fileID);         // 1
    /// File-object type: 1 for a card, 0 for a dictionary.
    virtual int GetFileType();                                 // 2
    /// Non-zero when the file of the ID holds Unicode text (this class: 0).
    virtual int IsUnicodeDictID(WORD id);                      // 3

protected:
    BYTE m_bFileType = 0;
};
// clang-format on

/// Registration record handed to AddOneDictFile by the cards and dictionaries.
struct TKTFileInfo {
    WORD m_wFileID = 0xFFFF;           // dictionary ID or resource ID (4096, 4121, ...)
    WORD m_wMapNo = 0;                 // kept for the registering object
    WORD m_wAttr = 0;                  // KT_FILEATTR_* and bits of the registering object
    DWORD m_dwSize = 0;                // expected size from the verify-files table; 0 = not listed
    std::u16string m_strFileName;      // the file's path on the unit
    CKTFileObject* m_pOwner = nullptr; // the card or dictionary that registered it
};

struct TNCFileUnit;
struct TNCBlockPool;

/// One cached block. Every field is guarded by the pool mutex, except
/// m_pData and m_pPool, which never change after the pool is made, and the
/// 512 data bytes, which change only while the block is unpinned and unlinked.
struct TNCCacheBlock {
    TNCCacheBlock* m_pNewer; // load-order list
    TNCCacheBlock* m_pOlder;
    TNCCacheBlock* m_pPrev; // hash chain of the owning file
    TNCCacheBlock* m_pNext;
    BYTE m_bValid;
    TNCFileUnit* m_pUnit; // owning file, null when free
    DWORD m_dwAddr;       // byte address in the file (multiple of 512), 0xFFFFFFFF when free
    DWORD m_dwLength;     // 512
    BYTE* m_pData;        // the block's 512 bytes
    // Our own: pins held by cursors and NC_Read pointers, and the pool of the block.
    DWORD m_dwPins;
    TNCBlockPool* m_pPool;
};

/// The blocks of one connection. Block headers and data are allocated at once
/// but left untouched until a block is handed out, so an unused pool costs
/// address space, not memory. The NC_Read copy buffers are kept per thread
/// (see CKTFileCacheApp), not here.
struct TNCBlockPool {
    /// Gives a region of the pool back to the system.
    struct TRegionFree {
        void operator()(void* region) const;
    };
    // Both in large pages where the system has them: a cold read fills hundreds of blocks.
    std::unique_ptr<TNCCacheBlock[], TRegionFree> m_pBlocks; // m_dwCapacity headers
    std::unique_ptr<BYTE[], TRegionFree> m_pData;            // m_dwCapacity x 512 bytes
    DWORD m_dwCapacity = 0;
    TNCCacheBlock* m_pNewest = nullptr; // load-order list
    TNCCacheBlock* m_pOldest = nullptr;
    DWORD m_dwHandedOut = 0; // blocks handed out so far
    // Our own: blocks added when every block was pinned (never in practice
    // with the full pool), and the number of pins on this pool's blocks.
    std::vector<std::unique_ptr<TNCCacheBlock>> m_extraBlocks;
    std::vector<std::unique_ptr<BYTE[]>> m_extraData;
    DWORD m_dwPins = 0;
};

/// One registered file (GetFileUnit). The read position and current block of
/// a file are kept per thread by CKTFileCacheApp, not in this record.
struct TNCFileUnit {
    std::atomic<int> m_nHandle{-1};   // handle of the open file on the unit; -1 before it is opened
    std::atomic<WORD> m_wNeedOpen{1}; // 1 until the file has been opened
    WORD m_wFileNo = 0xFFFF;          // its index in the cache's file list
    std::atomic<DWORD> m_dwSize{0};   // file size in bytes
    TNCCacheBlock* m_pHash[256] =
        {}; // chain heads, chain = bits 9 to 16 of the block address (pool mutex)
    WORD m_wFileID = 0xFFFF;
    WORD m_wMapNo = 0;
    WORD m_wAttr = 0;
    std::u16string m_strFileName;
    CKTFileObject* m_pOwner = nullptr;
};

// clang-format off
class CKTFileCache {
public:
    /// The process-wide cache object (a CKTFileCacheApp), built on the first call.
    static CKTFileCache* GetDefaultObject(CKTProject* project);

    CKTFileCache() = default;
    CKTFileCache(const CKTFileCache&) = delete;
    CKTFileCache& operator=(const CKTFileCache&) = delete;

    virtual ~CKTFileCache();                                   // 0
    /// Closes every open file and frees the blocks (at disconnect).
    virtual void FreeObject();                                 // 1
    /// Prepares for a new connection (at every connect).
    virtual void ResetObject();                                // 2
    /// Registers a file; its file number, 0xFFFF when it cannot be registered.
    virtual WORD AddOneDictFile(TKTFileInfo* info);            // 3
    /// Cursor's byte address in the file (raises 0xE0000002 for a bad file number).
    virtual DWORD NC_GetAddr(WORD fileNo);                     // 4
    /// Positions the cursor (bit 31 ignored); the address, or 0xFFFFFFFF when the block read
    /// failed.
    virtual DWORD NC_SetAddr(WORD fileNo, DWORD address);      // 5
    /// One byte at the cursor (0 when its block could not be read).
    virtual BYTE NC_GetByte(WORD fileNo);                      // 6
    /// 16 bits little-endian at the cursor.
    virtual WORD NC_GetWord(WORD fileNo);                      // 7
    /// 32 bits little-endian at the cursor.
    virtual DWORD NC_GetDWord(WORD fileNo);                    // 8
    /// 16 bits big-endian at the cursor.
    virtual WORD NC_Get2Byte(WORD fileNo);                     // 9
    /// 32 bits big-endian at the cursor.
    virtual DWORD NC_Get4Byte(WORD fileNo);                    // 10
    /// Pointer to length bytes at the cursor; null for length 0 or too long a run.
    virtual const BYTE* NC_Read(WORD fileNo, DWORD length);    // 11
    /// Copies length bytes at the cursor to destination; 0.
    virtual int NC_ReadEx(WORD fileNo, void* destination, DWORD length); // 12
    /// Number of the first file with the ID, 0xFFFF when none.
    virtual WORD FileID2No(WORD fileID);                       // 13
    /// ID of a file number, 0xFFFF when none.
    virtual WORD FileNo2ID(WORD fileNo);                       // 14
    /// Non-zero for a user file (attribute 0x10); 0 for a bad number.
    virtual int IsUserCustomFileNo(WORD fileNo);               // 15
    /// Non-zero when the ID's file is a user file; 0 for the pseudo IDs.
    virtual int IsUserCustomDictID(WORD id);                   // 16
    /// Non-zero when the ID's file is a user file of the card (0x10 and 0x200).
    virtual int IsSDCardUserDict(WORD id);                     // 17
    /// Non-zero when the ID's file is a card file but not a user file.
    virtual int IsSDCardDict(WORD id);                         // 18
    /// Non-zero for a card file (attribute 0x200); 0 for a bad number.
    virtual int IsCardFileNo(WORD fileNo);                     // 19
    /// The owner's IsUnicodeDictID for the file's ID; 0 for a bad number.
    virtual int IsUnicodeFileNo(WORD fileNo);                  // 20
    /// Attribute word of a file, 0 for a number outside the list.
    virtual WORD GetFileAttr(WORD fileNo);                     // 21
    /// First card file number, 0xFFFF when none.
    virtual WORD GetCardFirstFileNo();                         // 22
    /// The player's read of sound data; 0, or -1 when not read.
    virtual int NC_ReadExMp3(WORD fileNo, void* destination, DWORD length, DWORD address); // 23
    /// Pushes the nibble position (at most 10 are kept; a further push is ignored).
    virtual void ED_SaveAddr(WORD fileNo);                     // 24
    /// Pops the nibble position and repositions there (nothing when none is saved).
    virtual void ED_RestoreAddr(WORD fileNo);                  // 25
    /// Positions the nibble reader (bit 31: start at the low nibble); as NC_SetAddr.
    virtual DWORD ED_SetAddr(WORD fileNo, DWORD address);      // 26
    /// Nibble address of the next nibble (bit 31 set for a low nibble).
    virtual DWORD ED_GetAddr(WORD fileNo);                     // 27
    /// The next nibble, high nibble of a byte first.
    virtual BYTE ED_GetNib(WORD fileNo);                       // 28
    /// The next two nibbles as one byte.
    virtual BYTE ED_GetByte(WORD fileNo);                      // 29
    /// The next four nibbles as one 16-bit value.
    virtual WORD ED_Get2Byte(WORD fileNo);                     // 30
    /// Makes the pool and opens the registered files; 0 (this class: 1).
    virtual int InitialObject();                               // 31
    /// Number of registered files.
    virtual WORD GetFileTotal();                               // 32
    /// Read-in-progress byte: non-zero while a block is being read.
    virtual BYTE GetLockFlag();                                // 33
    /// The registered file; a bad number raises soft exception 0xE0000002 (this class: null).
    virtual TNCFileUnit* GetFileUnit(WORD fileNo);             // 34
    // Our own, after the documented slots.
    /// Brings length bytes from address into the cache in as few exchanges as it can, when
    /// its pool has room for them beside what the readers use (this class: nothing).
    virtual void Prefetch(WORD fileNo, DWORD address, DWORD length); // 35
    /// Copies length bytes from address to destination straight from the unit, in as few
    /// exchanges as it can, without keeping them in the pool: for a reader that keeps its own
    /// copy of a whole file; length 0 only opens a file not open yet. 0, or -1 when a part
    /// could not be read (it reads as zeros); a lost unit raises as a positioning does (this
    /// class: -1).
    virtual int NC_ReadExDirect(WORD fileNo, void* destination, DWORD length, DWORD address); // 36
};
// clang-format on

class CKTFileCacheApp : public CKTFileCache {
public:
    /// Blocks of a pool unless set otherwise (0x38000 x 512 bytes = 112 MiB).
    static constexpr DWORD kDefaultPoolBlocks = 229376;
    static constexpr DWORD kBlockBytes = 512;
    /// Longest run NC_Read copies (the limit is this minus the cursor's offset in its block).
    static constexpr DWORD kCopyBufferBytes = 6656;
    /// NC_Read pointers (and copy buffers) kept alive per thread.
    static constexpr unsigned kReadRing = 16;
    /// Nibble positions ED_SaveAddr keeps.
    static constexpr int kNibbleSaves = 10;

    /// The process-wide object.
    static CKTFileCacheApp* GetDefaultObject(CKTProject* project);

    /// Made with the project. unitFile, when given, is used in place of the
    /// project's unit file object; poolBlocks, when not 0, in place of the
    /// default pool size (both for tests and benchmarks).
    explicit CKTFileCacheApp(CKTProject* project, CKTUsbFile* unitFile = nullptr,
                             DWORD poolBlocks = 0);
    ~CKTFileCacheApp() override;

    /// Whether a block read from a page (every file but user files) brings the page's other
    /// blocks into the cache too, and whether long copies and forward scans read runs of
    /// pages in one exchange (default true; benchmarks compare with false).
    static void SetPageKeeping(bool keep);

    /// Pool size of the objects made without their own (0 restores 229376);
    /// takes effect at their next InitialObject.
    static void SetPoolBlockCount(DWORD blocks);

    /// Shows the message box of a failed page read (text "Read Error", OK button).
    using ReadErrorBoxProc = void (*)(const char* text);
    /// Replaces the read-error box (null restores the default, KTMessageBox).
    static void SetReadErrorBoxProc(ReadErrorBoxProc proc);

    void FreeObject() override;
    void ResetObject() override;
    WORD AddOneDictFile(TKTFileInfo* info) override;
    DWORD NC_GetAddr(WORD fileNo) override;
    DWORD NC_SetAddr(WORD fileNo, DWORD address) override;
    BYTE NC_GetByte(WORD fileNo) override;
    WORD NC_GetWord(WORD fileNo) override;
    DWORD NC_GetDWord(WORD fileNo) override;
    WORD NC_Get2Byte(WORD fileNo) override;
    DWORD NC_Get4Byte(WORD fileNo) override;
    const BYTE* NC_Read(WORD fileNo, DWORD length) override;
    int NC_ReadEx(WORD fileNo, void* destination, DWORD length) override;
    WORD FileID2No(WORD fileID) override;
    WORD FileNo2ID(WORD fileNo) override;
    int IsUserCustomFileNo(WORD fileNo) override;
    int IsUserCustomDictID(WORD id) override;
    int IsSDCardUserDict(WORD id) override;
    int IsSDCardDict(WORD id) override;
    int IsCardFileNo(WORD fileNo) override;
    int IsUnicodeFileNo(WORD fileNo) override;
    WORD GetFileAttr(WORD fileNo) override;
    WORD GetCardFirstFileNo() override;
    int NC_ReadExMp3(WORD fileNo, void* destination, DWORD length, DWORD address) override;
    void ED_SaveAddr(WORD fileNo) override;
    void ED_RestoreAddr(WORD fileNo) override;
    DWORD ED_SetAddr(WORD fileNo, DWORD address) override;
    DWORD ED_GetAddr(WORD fileNo) override;
    BYTE ED_GetNib(WORD fileNo) override;
    BYTE ED_GetByte(WORD fileNo) override;
    WORD ED_Get2Byte(WORD fileNo) override;
    int InitialObject() override;
    WORD GetFileTotal() override;
    BYTE GetLockFlag() override;
    TNCFileUnit* GetFileUnit(WORD fileNo) override;
    void Prefetch(WORD fileNo, DWORD address, DWORD length) override;
    int NC_ReadExDirect(WORD fileNo, void* destination, DWORD length, DWORD address) override;

    // Figures for benchmarks and tests: block lookups made by positioning
    // (NC_SetAddr, including the step into the next block) and how many found
    // the block cached.
    std::uint64_t GetLookupCount() const { return m_nLookups.load(); }
    std::uint64_t GetHitCount() const { return m_nHits.load(); }
    /// Benchmarks: while set, every block a positioning moves a cursor onto (cached or not) is
    /// appended as (file number << 32 | block address); null stops recording. The caller keeps
    /// the vector alive and reads it only while no search runs.
    void SetBlockRecorder(std::vector<std::uint64_t>* out) { m_pRecorder = out; }
    /// Blocks of the current pool, including any added when all were pinned; 0 without a pool.
    DWORD GetPoolBlockCount();
    /// Blocks of the current pool handed out so far (the pool memory in use), including any
    /// added when all were pinned; 0 without a pool.
    DWORD GetUsedBlockCount();

    struct TReader; // one thread's cursors, nibble state and NC_Read buffers

private:
    struct TCursor;
    friend struct TReaderAccess;

    /// The calling thread's reader, made on its first read.
    TReader& Reader();
    TReader& AttachReader();
    /// Brings a reader made before the last FreeObject/ResetObject up to date.
    void SyncReader(TReader& reader);
    /// Releases every pin of a reader and empties its positions (pool mutex held).
    void ClearReaderLocked(TReader& reader);
    /// The file's record kept alive for the call; raises 0xE0000002 for a bad number.
    std::shared_ptr<TNCFileUnit> TakeUnit(WORD fileNo);
    std::shared_ptr<TNCFileUnit> FindUnit(WORD fileNo);
    /// The reader's cursor of a valid file number (raises 0xE0000002 otherwise).
    TCursor& CursorOf(TReader& reader, WORD fileNo);
    /// Ensures the file's cursor has a block with a byte left, stepping to the
    /// next block; false when that block could not be read.
    bool Refill(TReader& reader, WORD fileNo);
    /// Positions a cursor on behalf of NC_SetAddr.
    DWORD SetAddr(TReader& reader, WORD fileNo, DWORD address);
    BYTE TakeByte(TReader& reader, WORD fileNo);
    /// What a failed open at the connect says: the file's path and the configuration keys
    /// that name it.
    static std::string NotOnTheUnit(const TNCFileUnit& unit);
    /// Copies length bytes at the cursor, across blocks; missing blocks give zeros. False when
    /// a block was missing (past the file's end or not read).
    bool CopyOut(TReader& reader, WORD fileNo, BYTE* destination, DWORD length);
    /// Ends the search thread when a search is being stopped and the caller is that thread.
    void CheckTerminate();
    /// The calling thread's reader when it has one (no new reader is made).
    TReader* FindReader();
    /// Pins a block for an NC_Read pointer in the reader's ring of kReadRing.
    void PinForRead(TReader& reader, TNCCacheBlock* block);
    /// The next copy buffer of the reader's ring; null when it cannot be allocated.
    BYTE* NextCopyBuffer(TReader& reader);
    /// One byte through the reader's cursor (fast when the block is current).
    BYTE Byte(TReader& reader, WORD fileNo);
    /// Opens a file not opened at InitialObject (card files, late registrations).
    void OpenOnFirstUse(TNCFileUnit& unit);
    /// Opens and sizes a file; compare: a registered size must match (raises 0xE0000002).
    void OpenFile(TNCFileUnit& unit, bool compare);
    /// The bytes read from the unit for one block: [m_dwAddr, m_dwAddr + m_dwBytes) of the file
    /// at m_pData, which holds the block asked for.
    struct TReadSpan {
        const BYTE* m_pData = nullptr;
        DWORD m_dwAddr = 0;
        DWORD m_dwBytes = 0;
    };
    /// Reads one block from the unit into the reader's page (or run) buffer, with the
    /// rest of its page and, for long copies and forward scans, the pages after it; the
    /// block's 512 bytes, or null when the read failed.
    const BYTE* ReadBlockFromUnit(TNCFileUnit& unit, DWORD blockAddr, TReader& reader,
                                  TReadSpan& span);
    /// Reads pages pages of a page file from pageAddr in one exchange into the reader's run
    /// buffer, or the first page alone into its page buffer when the run cannot be read
    /// (pages then 1); the bytes, or null after the read-error box.
    const BYTE* ReadPagesFromUnit(CKTUsbFile& usb, int handle, DWORD pageAddr, DWORD& pages,
                                  TReader& reader);
    /// A user file's length bytes from address, read past the pool (m_ioLock taken here);
    /// false when the unit refused the seek or the read. Bytes past the file's end read as
    /// zeros; read (when given) gets the number of bytes that were there. Raises when the
    /// unit is lost.
    bool ReadUserFile(TNCFileUnit& unit, BYTE* destination, DWORD length, DWORD address,
                      DWORD* read = nullptr);
    /// Pages to read in one exchange from the page at pageAddr on (1 when no run is due).
    DWORD RunPages(TNCFileUnit& unit, DWORD pageAddr, TReader& reader);
    /// Makes the pool of the connection when there is none (pool mutex held); false when it cannot
    /// be allocated.
    bool EnsurePoolLocked();
    /// Takes a block for new data (pool mutex held): never used, else the oldest unpinned.
    TNCCacheBlock* TakeFreeBlockLocked(TNCBlockPool& pool);
    /// Caches 512 bytes as the file's block at blockAddr (pool mutex held; the block is not
    /// cached yet); the block, or null when the pool has none to give.
    TNCCacheBlock* CacheBlockLocked(TNCFileUnit& unit, DWORD blockAddr, const BYTE* bytes);
    void UnlinkLocked(TNCCacheBlock* block);
    void PinLocked(TNCCacheBlock* block);
    void UnpinLocked(TNCCacheBlock* block);
    /// Forgets the pool and the files of a connection (pool mutex held); the pool
    /// is freed now, or when its last pinned block is released.
    void RetireLocked();
    [[noreturn]] void Raise(DWORD code);
    void Filter();

    CKTProject* m_pProject;
    std::atomic<CKTUsbFile*> m_pUsbFile; // the unit file object of the connection
    CKTUsbFile* m_pInjectedUsbFile;      // used in place of the project's when set
    DWORD m_dwOwnPoolBlocks;             // 0: the process-wide setting

    std::mutex m_lock;   // pool, chains, load-order list, pins, file list
    std::mutex m_ioLock; // opens, closes, and seek+read pairs of user files
    std::vector<std::shared_ptr<TNCFileUnit>> m_files;
    std::unique_ptr<TNCBlockPool> m_pPool;
    bool m_bOpened = false; // InitialObject ran for this connection
    std::vector<std::unique_ptr<TNCBlockPool>> m_retiredPools; // still pinned by stale readers
    std::atomic<int> m_nReading{0}; // read-in-progress, counted per reading thread
    std::atomic<DWORD> m_dwResetThreadId{0};
    std::atomic<WORD> m_wCardFirstFileNo{0xFFFF};

    std::atomic<std::uint32_t> m_nGeneration{1};     // bumped by FreeObject and ResetObject
    const std::uint64_t m_nSerial;                   // tells this object's readers from others'
    std::vector<std::shared_ptr<TReader>> m_readers; // guarded by the reader registry mutex

    std::atomic<std::uint64_t> m_nLookups{0};
    std::atomic<std::uint64_t> m_nHits{0};
    std::atomic<std::vector<std::uint64_t>*> m_pRecorder{nullptr};
};
