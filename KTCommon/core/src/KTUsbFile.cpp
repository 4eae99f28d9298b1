// CKTUsbFile: the interface's defaults (-1 from the opens, 1 from
// GetBusyState, 0 from the other operations with a result, nothing otherwise).
#include "KTCommon/KTUsbFile.h"

// Hands out CKTUsbFileApp's single static object: it is built with the project of the first call,
// and later project arguments are ignored.
CKTUsbFile* CKTUsbFile::GetDefaultObject(CKTProject* project) {
    return CKTUsbFileApp::GetDefaultObject(project);
}

CKTUsbFile::~CKTUsbFile() = default;
void CKTUsbFile::FreeObject() {}
void CKTUsbFile::ResetObject() {}
// The opens give -1, the value callers test for a failed open, so a caller of these defaults never
// gets a handle; the read, write, seek and close bodies give 0.
int CKTUsbFile::ed_rb_open(const char*) { return -1; }
int CKTUsbFile::ed_wb_open(const char*, int) { return -1; }
int CKTUsbFile::ed_read(int, void*, DWORD) { return 0; }
int CKTUsbFile::ed_write(int, const void*, DWORD) { return 0; }
int CKTUsbFile::ed_seek(int, LONG, int) { return 0; }
int CKTUsbFile::ed_close(int) { return 0; }
// Both overloads of the unencrypted open refuse the same way, whatever the mode.
int CKTUsbFile::ed_open_NoEncrypt(const WCHAR*, const WCHAR*) { return -1; }
int CKTUsbFile::ed_open_NoEncrypt(const char*, const char*) { return -1; }
int CKTUsbFile::ed_read_NoEncrypt(int, void*, DWORD) { return 0; }
int CKTUsbFile::ed_write_NoEncrypt(int, const void*, DWORD) { return 0; }
int CKTUsbFile::ed_seek_NoEncrypt(int, LONG, int) { return 0; }
int CKTUsbFile::ed_close_NoEncrypt(int) { return 0; }
int CKTUsbFile::ReadPhySect(BYTE, WORD, BYTE, void*, DWORD, BYTE) { return 0; }
int CKTUsbFile::FileToSectors(const char*, void*, DWORD) { return 0; }
int CKTUsbFile::SdReadBlk(DWORD, void*) { return 0; }
int CKTUsbFile::SDCardDetect() { return 0; }
int CKTUsbFile::Unused19() { return 0; }
int CKTUsbFile::ed_FindClose(int) { return 0; }
int CKTUsbFile::ed_FindFirstFile(const WCHAR*, WIN32_FIND_DATAW*) { return 0; }
int CKTUsbFile::ed_FindNextFile(int, WIN32_FIND_DATAW*) { return 0; }
int CKTUsbFile::ed_rb_wfopen(const WCHAR*) { return -1; }
int CKTUsbFile::ed_wb_wfopen(const WCHAR*) { return -1; }
int CKTUsbFile::ed_wfopen(const WCHAR*, const WCHAR*) { return -1; }
int CKTUsbFile::ed_wfclose(int) { return 0; }
int CKTUsbFile::ed_wfread(int, void*, DWORD) { return 0; }
int CKTUsbFile::ed_wfwrite(int, const void*, DWORD) { return 0; }
int CKTUsbFile::ed_wfseek(int, LONG, DWORD) { return 0; }
int CKTUsbFile::ed_wftell(int) { return 0; }
int CKTUsbFile::ConnectUSB() { return 0; }
int CKTUsbFile::KeepUSBConnection() { return 0; }
int CKTUsbFile::DisConnectUSB() { return 0; }
// 0 matches the value CKTUsbFileApp holds while not connected; the card and type queries below
// likewise report none.
BYTE CKTUsbFile::GetConnectedState() { return 0; }
BYTE CKTUsbFile::ExistSDCard() { return 0; }
BYTE CKTUsbFile::ExistUDiskCard() { return 0; }
BYTE CKTUsbFile::IsS2Card() { return 0; }
BYTE CKTUsbFile::IsS3Card() { return 0; }
void CKTUsbFile::DisableCard() {}
int CKTUsbFile::CallKTLoader() { return 0; }
int CKTUsbFile::CheckProjectName() { return 0; }
int CKTUsbFile::CheckPackageVersion() { return 0; }
int CKTUsbFile::CheckProgramVersion() { return 0; }
int CKTUsbFile::CheckCRC() { return 0; }
int CKTUsbFile::CheckHWVersion() { return 0; }
int CKTUsbFile::UpdatedVesion() { return 0; }
void CKTUsbFile::DeleteTempFile() {}
int CKTUsbFile::GetUsbState() { return 0; }
// Unlike the other queries this gives 1, the value CKTUsbFileApp reports while none of its
// operations runs, so the default reads as idle rather than busy.
BYTE CKTUsbFile::GetBusyState() { return 1; }
void CKTUsbFile::ChangeToPrevDir(const WCHAR*) {}
int CKTUsbFile::CopyDllFile(const WCHAR*, const WCHAR*) { return 0; }
BYTE CKTUsbFile::IsDictCardFromSD() { return 0; }
int CKTUsbFile::GetCardUserDictCnt() { return 0; }
void CKTUsbFile::SetCardUserDictCnt(int) {}
int CKTUsbFile::ed_wfdelete(const WCHAR*) { return 0; }
int CKTUsbFile::ed_wfmove(const WCHAR*, const WCHAR*) { return 0; }
// Gives -1 where ReadPhySect gives 0; -1 is what CKTUsbFileApp::ReadPhySectRun returns for a
// request it refuses.
int CKTUsbFile::ReadPhySectRun(BYTE, WORD, BYTE, void*, DWORD, BYTE) { return -1; }
