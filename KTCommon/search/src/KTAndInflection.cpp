// Inflected forms of the example search and the opening of its index.
#include "KTCommon/KTAndSearch.h"

int CKTAndSearch::ParseIndex(tagAndIndex* index) {
    (void)index;
    return -1;
}

int CKTAndSearch::GetInflSum(DWORD, DWORD*) {
    return 0;
}

long CKTAndSearch::GetInflBlkNo(DWORD, DWORD*, DWORD*) {
    return -1;
}

int CKTAndSearch::GetOriginWordNo(tagAndIndex*, const BYTE*, long* starts, long* counts) {
    starts[0] = counts[0] = -1;
    return 0;
}

int CKTAndSearch::GetOriginWordNoExam(tagAndIndex*, const BYTE*, long* starts, long* counts) {
    starts[0] = counts[0] = -1;
    return 0;
}

void CKTAndSearch::GetInflectionWordExam(tagAndIndex*, const BYTE*) {}
