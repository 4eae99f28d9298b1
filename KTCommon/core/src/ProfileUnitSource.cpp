// The profile reader over the engine's unit-file object (CKTUsbFile): the
// unit's configuration file is read with the file operations of its kind.
#include "KTCommon/KTProject.h"
#include "KTCommon/KTUsbFile.h"
#include "KTCommon/Profile.h"

namespace {

/// The name narrowed to the low byte of each unit, as the unit's 8-bit file names are.
std::string Narrow(const WCHAR* name) {
    std::string out;
    for (; name != nullptr && *name != 0; ++name) out += static_cast<char>(*name & 0xFF);
    return out;
}

} // namespace

int CKTUsbFileProfileSource::OpenRead(const WCHAR* name, BYTE kind) {
    if (m_pUsbFile == nullptr || name == nullptr || name[0] == 0) return -1;
    return kind == 2 ? m_pUsbFile->ed_rb_open(Narrow(name).c_str()) : m_pUsbFile->ed_rb_wfopen(name);
}

int CKTUsbFileProfileSource::Read(int handle, BYTE kind, BYTE* buffer, DWORD length) {
    return kind == 2 ? m_pUsbFile->ed_read(handle, buffer, length) : m_pUsbFile->ed_wfread(handle, buffer, length);
}

int CKTUsbFileProfileSource::Seek(int handle, BYTE kind, DWORD offset) {
    if (offset > 0x7FFFFFFFu) return -1;
    const auto where = static_cast<LONG>(offset);
    return kind == 2 ? m_pUsbFile->ed_seek(handle, where, 0) : m_pUsbFile->ed_wfseek(handle, where, 0);
}

long CKTUsbFileProfileSource::Size(int handle, BYTE kind) {
    const int size =
        kind == 2 ? m_pUsbFile->ed_seek(handle, 0, 2) : m_pUsbFile->ed_wfseek(handle, 0, 2);
    if (Seek(handle, kind, 0) != 0)
        return -1;
    return size;
}

void CKTUsbFileProfileSource::Close(int handle, BYTE kind) {
    if (kind == 2) {
        m_pUsbFile->ed_close(handle);
    } else {
        m_pUsbFile->ed_wfclose(handle);
    }
}

CKTPrivateProfile::CKTPrivateProfile(CKTProject* project)
    : m_ownedSource(std::make_unique<CKTUsbFileProfileSource>(project != nullptr ? project->GetUsbFileApp() : nullptr)) {
    m_source = m_ownedSource.get();
}
