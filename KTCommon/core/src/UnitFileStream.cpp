// CUnitFileStream and CUnitFileHandle: one unit file through the unit file
// object's NoEncrypt operations.
#include "KTCommon/UnitFileStream.h"

#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"

// Binds to the unit-file object of the default project. A handle of -1 means no file is open.
CUnitFileHandle::CUnitFileHandle()
    : m_pUsbFile(CKTProject::GetDefaultObject()->GetUsbFileApp()), m_nHandle(-1), m_bSpare(0) {}

CUnitFileHandle::~CUnitFileHandle() { Close(); }

bool CUnitFileHandle::Open(const WCHAR* name, const WCHAR* mode) {
    // Any open file is closed first, so a failed open leaves this object closed.
    Close();
    // Any negative handle is a failed open (the transport's failure value is -1).
    const int handle = m_pUsbFile->ed_open_NoEncrypt(name, mode);
    m_nHandle = handle >= 0 ? handle : -1;
    return m_nHandle >= 0;
}

bool CUnitFileHandle::Open(const char* name, const char* mode) {
    Close();
    const int handle = m_pUsbFile->ed_open_NoEncrypt(name, mode);
    m_nHandle = handle >= 0 ? handle : -1;
    return m_nHandle >= 0;
}

void CUnitFileHandle::Close() {
    if (m_nHandle < 0)
        return;
    const int handle = m_nHandle;
    // The handle is cleared before the close call, so calling Close again does nothing.
    m_nHandle = -1;
    m_pUsbFile->ed_close_NoEncrypt(handle);
}

int CUnitFileHandle::Seek(LONG offset, int origin) {
    // When no file is open, Seek returns -1, and Read and Write return 0.
    return m_nHandle < 0 ? -1 : m_pUsbFile->ed_seek_NoEncrypt(m_nHandle, offset, origin);
}

int CUnitFileHandle::Read(void* buffer, DWORD length) {
    return m_nHandle < 0 ? 0 : m_pUsbFile->ed_read_NoEncrypt(m_nHandle, buffer, length);
}

int CUnitFileHandle::Write(const void* data, DWORD length) {
    return m_nHandle < 0 ? 0 : m_pUsbFile->ed_write_NoEncrypt(m_nHandle, data, length);
}

// The stream owns its handle object and deletes it in its destructor.
CUnitFileStream::CUnitFileStream() : m_pHandle(new CUnitFileHandle) {}

CUnitFileStream::~CUnitFileStream() { delete m_pHandle; }

bool CUnitFileStream::Open(const char* name, const char* mode) {
    // An empty or null name is refused before the handle is touched, so a file that is already
    // open stays open.
    if (!name || !name[0])
        return false;
    return m_pHandle->Open(name, mode);
}

bool CUnitFileStream::Open(const WCHAR* name, const WCHAR* mode) {
    if (!name || !name[0])
        return false;
    return m_pHandle->Open(name, mode);
}

int CUnitFileStream::Seek(LONG offset, int origin) { return m_pHandle->Seek(offset, origin); }
int CUnitFileStream::Read(void* buffer, DWORD length) { return m_pHandle->Read(buffer, length); }
int CUnitFileStream::Write(const void* data, DWORD length) { return m_pHandle->Write(data, length); }
