// CKTPrivateProfile: reader of the unit's configuration text, an INI-style
// UTF-16LE text of bracketed section headers and "key = value" lines.
//
// The text comes from a file on the unit (through a CKTProfileSource, normally
// the engine's unit-file object) or from one entry of the PC-side card
// container "AllCard.dat". It is read in chunks of 16384 bytes; every full
// chunk is cut after its last line end and the next chunk is read from there,
// so lines never straddle two chunks. The unit's own configuration file
// ("edData/MI/ProjUnit.bin") is stored scrambled and unscrambled chunk by chunk
// (ProfileScramble.h). The whole text is parsed once into an ordered list of
// sections, each an ordered list of key/value pairs. Sections and keys are also
// indexed by their ASCII-folded names (the first of a name is the one found),
// so that lookups do not slow down with the size of a hostile file.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/types.h"

class CKTProject;
class CKTUsbFile;

/// One section of a profile: its name (without brackets) and its pairs in file order.
class CKeyValueGroup {
public:
    struct TPair {
        std::u16string key;
        std::u16string value;
    };

    CKeyValueGroup() = default;
    /// A section of that name without pairs.
    explicit CKeyValueGroup(std::u16string name) : m_name(std::move(name)) {}
    virtual ~CKeyValueGroup() = default;
    CKeyValueGroup(const CKeyValueGroup&) = default;
    CKeyValueGroup& operator=(const CKeyValueGroup&) = default;

    /// The section's name as written in its header.
    const std::u16string& GetName() const { return m_name; }
    /// The pairs in the order of their lines.
    const std::vector<TPair>& GetPairs() const { return m_pairs; }
    /// Value of the first key equal to `key` ignoring case; null when there is none.
    const std::u16string* FindValue(std::u16string_view key) const;
    /// The first pair of every key that starts with `prefix` ignoring case, ordered by the
    /// keys with A-Z folded to a-z; empty when there is none.
    std::vector<const TPair*> FindPrefix(std::u16string_view prefix) const;
    /// Appends a pair.
    void AddPair(std::u16string key, std::u16string value);

private:
    std::u16string m_name;
    std::vector<TPair> m_pairs;
    std::map<std::u16string, std::size_t> m_index; // folded key -> its first pair
};

/// Where the profile reader gets a unit file's bytes: the unit-file operations by the
/// file kind (2: by 8-bit name; any other value: by UTF-16 name).
class CKTProfileSource {
public:
    virtual ~CKTProfileSource() = default;
    /// Opens `name` for reading; a handle of 0 or more, negative when it cannot be opened.
    virtual int OpenRead(const WCHAR* name, BYTE kind) = 0;
    /// Reads up to `length` bytes at the file position; the count read, 0 at the end.
    virtual int Read(int handle, BYTE kind, BYTE* buffer, DWORD length) = 0;
    /// Positions the file at `offset` bytes from its start; the new position, -1 on failure.
    virtual int Seek(int handle, BYTE kind, DWORD offset) = 0;
    /// Closes the file.
    virtual void Close(int handle, BYTE kind) = 0;
    /// The file's size in bytes with the file positioned at its start; -1 when not known.
    virtual long Size(int, BYTE) { return -1; }
};

/// The engine's unit-file object as a profile source: kind 2 opens by the name narrowed to
/// its low bytes (ed_rb_open, ed_read, ed_seek, ed_close), any other kind by UTF-16 name
/// (ed_rb_wfopen, ed_wfread, ed_wfseek, ed_wfclose). Unit failures raise the engine's soft
/// exceptions from inside these calls, as the unit-file object does.
class CKTUsbFileProfileSource : public CKTProfileSource {
public:
    explicit CKTUsbFileProfileSource(CKTUsbFile* usbFile) : m_pUsbFile(usbFile) {}
    int OpenRead(const WCHAR* name, BYTE kind) override;
    int Read(int handle, BYTE kind, BYTE* buffer, DWORD length) override;
    int Seek(int handle, BYTE kind, DWORD offset) override;
    long Size(int handle, BYTE kind) override;
    void Close(int handle, BYTE kind) override;

private:
    CKTUsbFile* m_pUsbFile;
};

class CKTPrivateProfile {
public:
    /// Longest line kept, in units; a longer line keeps its first kMaxLineUnits units.
    static constexpr std::size_t kMaxLineUnits = 1023;

    /// Reader over the project's unit-file object (none: every file fails to open).
    explicit CKTPrivateProfile(CKTProject* project);
    /// Reader over any byte source (not owned; must outlive the reader).
    explicit CKTPrivateProfile(CKTProfileSource* source);
    virtual ~CKTPrivateProfile();
    CKTPrivateProfile(const CKTPrivateProfile&) = delete;
    CKTPrivateProfile& operator=(const CKTPrivateProfile&) = delete;

    /// Makes `name` the current file and parses it. 0 at once when `name` is already the
    /// current file (ignoring case); 0 when it cannot be opened; -1 when no data could be
    /// read (empty file, scrambled file without the byte-order mark); else 0.
    int SetCurrentFile(const WCHAR* name, BYTE kind);
    /// Parses the entry of card `cardNo` in the container; 1 on success, 0 when the
    /// container cannot be opened or has no such entry.
    WORD SetCardNo(WORD cardNo);
    /// Copies the value of `key` in `section` into `out` (at most max - 1 units and a 0);
    /// returns its length; "" and 0 when the section or key does not exist.
    DWORD GetProfileStringA(const WCHAR* section, const WCHAR* key, WCHAR* out, DWORD max) const;
    /// The section of that name (ignoring case), null when none.
    const CKeyValueGroup* GetGroup(const WCHAR* section) const;
    /// The current file name, empty when there is none.
    const WCHAR* GetCurrentFile() const { return m_fileName.c_str(); }

    /// All sections in file order.
    const std::vector<CKeyValueGroup>& GetGroups() const { return m_groups; }
    /// Path of the card container (default "AllCard.dat" in the current folder).
    void SetContainerPath(std::string path) { m_containerPath = std::move(path); }
    const std::string& GetContainerPath() const { return m_containerPath; }

protected:
    /// Parses the whole text; true when at least one line was read.
    bool BuildProString();
    /// Next non-empty line into out (at most kMaxLineUnits units and a 0); 0 at the end.
    DWORD GetLine(WCHAR* out, bool unscramble);
    /// Next chunk into the read buffer; the number of bytes delivered.
    DWORD ReadData(bool unscramble);
    /// Unscrambles one chunk read at file offset `offset`.
    static void MixData(BYTE* buffer, DWORD length, DWORD offset);
    /// Finds the entry of `cardNo` in the open container; true when found.
    bool CheckCardFile(WORD cardNo);

private:
    void CloseFile();
    void FreeSections();
    void ParseLine(const WCHAR* line, std::size_t length);
    bool SeekTo(DWORD offset);

    std::vector<CKeyValueGroup> m_groups;
    std::unordered_map<std::u16string, std::size_t> m_groupIndex; // folded name -> its first section
    CKTProfileSource* m_source = nullptr;
    WCHAR m_buffer[8192] = {};    // one chunk: 16384 bytes
    std::u16string m_fileName;
    long m_readPos = -1;          // index of the next unit in the buffer; -1 before the first chunk
    DWORD m_bufferUnits = 0;
    DWORD m_chunkOffset = 0;
    int m_handle = -1;
    int m_endOfData = 0;
    WORD m_cardNo = 0;
    DWORD m_entryLength = 0;
    LONG m_entryOffset = 0;
    DWORD m_entryUsed = 0;
    BYTE m_fileKind = 0;

    // Our own: the container is a PC file read with stdio.
    std::string m_containerPath = "AllCard.dat";
    void* m_container = nullptr; // std::FILE* while the container is open
    std::unique_ptr<CKTProfileSource> m_ownedSource; // the project's unit-file source
};
