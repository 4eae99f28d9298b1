// CUnitFileStream: a byte stream over one whole file on the unit. The engine
// itself does not use it at present: the history, the word collection and the
// user-dictionary list are read and written whole (KTReadUnitFile,
// KTSaveUnitFile). It goes through the unit file object's "NoEncrypt"
// operations; reads and writes may raise the engine's soft exception when the
// unit fails (callers run inside a guard).
#pragma once

#include "platform/types.h"

class CKTUsbFile;

/// Abstract file handle: slots 1 to 6 have no body; IsOpen answers 0.
class CUnitFileHandleBase {
public:
    virtual ~CUnitFileHandleBase() = default;                                // 0
    virtual bool Open(const WCHAR* name, const WCHAR* mode) = 0;             // 1
    virtual bool Open(const char* name, const char* mode) = 0;               // 2
    virtual void Close() = 0;                                                // 3
    virtual int Seek(LONG offset, int origin) = 0;                           // 4
    virtual int Read(void* buffer, DWORD length) = 0;                        // 5
    virtual int Write(const void* data, DWORD length) = 0;                   // 6
    virtual int IsOpen() { return 0; }                                       // 7
};

/// A unit file opened through the unit file object.
class CUnitFileHandle : public CUnitFileHandleBase {
public:
    /// Takes the unit file object from the engine root.
    CUnitFileHandle();
    /// Closes an open file.
    ~CUnitFileHandle() override;
    CUnitFileHandle(const CUnitFileHandle&) = delete;
    CUnitFileHandle& operator=(const CUnitFileHandle&) = delete;

    /// Opens by UTF-16 name and C mode ("rb", "wb"); false when it cannot be opened.
    bool Open(const WCHAR* name, const WCHAR* mode) override;
    /// Opens by 8-bit name and C mode; false when it cannot be opened.
    bool Open(const char* name, const char* mode) override;
    /// Closes the file (nothing when none is open).
    void Close() override;
    /// Moves the position; the new position, -1 when no file is open.
    int Seek(LONG offset, int origin) override;
    /// Reads; bytes read, 0 when no file is open.
    int Read(void* buffer, DWORD length) override;
    /// Writes; bytes written, 0 when no file is open.
    int Write(const void* data, DWORD length) override;
    /// 1 while a file is open.
    int IsOpen() override { return m_nHandle >= 0 ? 1 : 0; }

private:
    CKTUsbFile* m_pUsbFile;
    int m_nHandle;
    [[maybe_unused]] BYTE m_bSpare; // kept for the layout; never read
};

class CUnitFileStream {
public:
    CUnitFileStream();
    /// Closes an open file.
    ~CUnitFileStream();
    CUnitFileStream(const CUnitFileStream&) = delete;
    CUnitFileStream& operator=(const CUnitFileStream&) = delete;

    /// Opens by 8-bit name and mode; false for a null or empty name or when it cannot be opened.
    bool Open(const char* name, const char* mode);
    /// Opens by UTF-16 name and mode; false for a null or empty name or when it cannot be opened.
    bool Open(const WCHAR* name, const WCHAR* mode);
    /// Moves the position; the new position, -1 when no file is open.
    int Seek(LONG offset, int origin);
    /// Reads; bytes read, 0 when no file is open.
    int Read(void* buffer, DWORD length);
    /// Writes; bytes written, 0 when no file is open.
    int Write(const void* data, DWORD length);
    /// 1 while a file is open.
    int IsOpen() { return m_pHandle->IsOpen(); }

private:
    CUnitFileHandleBase* m_pHandle;
};
