// CKTFileCache: the block-cache interface's defaults, and CKTFileObject, the
// base of the cards and dictionaries that own registered files.
//
// GetDefaultObject hands out the process-wide CKTFileCacheApp
// (KTFileCacheApp.cpp).
#include "KTCommon/KTFileCache.h"

// Hands out the process-wide CKTFileCacheApp.
CKTFileCache* CKTFileCache::GetDefaultObject(CKTProject* project) {
    return CKTFileCacheApp::GetDefaultObject(project);
}

CKTFileCache::~CKTFileCache() = default;
void CKTFileCache::FreeObject() {}
void CKTFileCache::ResetObject() {}
// The base registers nothing; 0xFFFF means no file number.
WORD CKTFileCache::AddOneDictFile(TKTFileInfo*) {
    return 0xFFFF;
}
// These base readers read no file: they give 0 or null and move nothing.
DWORD CKTFileCache::NC_GetAddr(WORD) {
    return 0;
}
DWORD CKTFileCache::NC_SetAddr(WORD, DWORD) {
    return 0;
}
BYTE CKTFileCache::NC_GetByte(WORD) {
    return 0;
}
WORD CKTFileCache::NC_GetWord(WORD) {
    return 0;
}
DWORD CKTFileCache::NC_GetDWord(WORD) {
    return 0;
}
WORD CKTFileCache::NC_Get2Byte(WORD) {
    return 0;
}
DWORD CKTFileCache::NC_Get4Byte(WORD) {
    return 0;
}
const BYTE* CKTFileCache::NC_Read(WORD, DWORD) {
    return nullptr;
}
int CKTFileCache::NC_ReadEx(WORD, void*, DWORD) {
    return 0;
}
// 0xFFFF means no file, in both directions.
WORD CKTFileCache::FileID2No(WORD) {
    return 0xFFFF;
}
WORD CKTFileCache::FileNo2ID(WORD) {
    return 0xFFFF;
}
// No file or dictionary in the base has any of these kinds.
int CKTFileCache::IsUserCustomFileNo(WORD) {
    return 0;
}
int CKTFileCache::IsUserCustomDictID(WORD) {
    return 0;
}
int CKTFileCache::IsSDCardUserDict(WORD) {
    return 0;
}
int CKTFileCache::IsSDCardDict(WORD) {
    return 0;
}
int CKTFileCache::IsCardFileNo(WORD) {
    return 0;
}
int CKTFileCache::IsUnicodeFileNo(WORD) {
    return 0;
}
WORD CKTFileCache::GetFileAttr(WORD) {
    return 0;
}
WORD CKTFileCache::GetCardFirstFileNo() {
    return 0;
}
int CKTFileCache::NC_ReadExMp3(WORD, void*, DWORD, DWORD) {
    return 0;
}
void CKTFileCache::ED_SaveAddr(WORD) {}
void CKTFileCache::ED_RestoreAddr(WORD) {}
DWORD CKTFileCache::ED_SetAddr(WORD, DWORD) {
    return 0;
}
DWORD CKTFileCache::ED_GetAddr(WORD) {
    return 0;
}
BYTE CKTFileCache::ED_GetNib(WORD) {
    return 0;
}
BYTE CKTFileCache::ED_GetByte(WORD) {
    return 0;
}
WORD CKTFileCache::ED_Get2Byte(WORD) {
    return 0;
}
// Nothing to open, so set-up reports success.
int CKTFileCache::InitialObject() {
    return 1;
}
WORD CKTFileCache::GetFileTotal() {
    return 0;
}
BYTE CKTFileCache::GetLockFlag() {
    return 0;
}
void CKTFileCache::Prefetch(WORD, DWORD, DWORD) {}
// -1 reports a read that got nothing.
int CKTFileCache::NC_ReadExDirect(WORD, void*, DWORD, DWORD) {
    return -1;
}

TNCFileUnit* CKTFileCache::GetFileUnit(WORD) {
    return nullptr;
}

CKTFileObject::~CKTFileObject() = default;
const WCHAR* CKTFileObject::GetFileNameByID(WORD) {
    return nullptr;
}
// Returns the stored file type unchanged.
int CKTFileObject::GetFileType() {
    return m_bFileType;
}
// No dictionary of the base counts as Unicode.
int CKTFileObject::IsUnicodeDictID(WORD) {
    return 0;
}
