// Stand-in bodies of the interfaces in DictSeams.h: each answers "none" until
// the work that builds its collaborator replaces it.
#include "KTCommon/DictSeams.h"

CKTSearch* KTGetDefaultSearch(CKTProject*, WORD, WORD) {
    return nullptr;
}
CKTText* KTGetDefaultText(CKTProject*, WORD, WORD) {
    return nullptr;
}
CKTTagRuleSet* KTGetDefaultTagRule(CKTProject*, WORD, WORD) {
    return nullptr;
}
CKTSplitWord* KTGetDefaultSplitWord(CKTProject*, WORD) {
    return nullptr;
}
CKTListString* KTGetDefaultListString(CKTProject*, WORD) {
    return nullptr;
}
CKTListViewDataMng* KTGetDefaultListViewDataMng(CKTProject*, WORD) {
    return nullptr;
}
CKTTextViewDataMng* KTGetDefaultTextViewDataMng(CKTProject*, WORD, WORD) {
    return nullptr;
}

void KTTagRuleBindFile(CKTTagRuleSet*, WORD) {}
WORD KTTagRuleGetTagCode(CKTTagRuleSet*, DWORD, WORD) {
    return 0xFFFF;
}
WORD KTTagRuleIsDomain(CKTTagRuleSet*, WORD) {
    return 0;
}
void KTTagRuleBuildDomainStack(CKTTagRuleSet*, DWORD, WORD) {}
WORD KTTagRuleCurrDomain(CKTTagRuleSet*) {
    return 0;
}
WORD KTTagRuleDomainAttr(CKTTagRuleSet*, WORD) {
    return 0;
}
int KTTagRuleKeyLine(CKTTagRuleSet*, WORD) {
    return 1;
}
void KTDeleteTagRule(CKTTagRuleSet*) {}

WORD KTListStringGetDictID(CKTListString*) {
    return 0xFFFF;
}
void KTListStringSetDictID(CKTListString*, WORD) {}

DWORD KTIdiomPhraseNo(CKTProject*, const BYTE*) {
    return 0xFFFFFFFF;
}
BYTE KTGetRequestInputLanguage(CKTProject*) {
    return 0;
}
