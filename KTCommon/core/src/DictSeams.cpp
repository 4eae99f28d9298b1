// Stand-in bodies of the interfaces in DictSeams.h: each answers "none" until
// the work that builds its collaborator replaces it. The defaults a card hands
// out (search, layout, rule, splitter, list and text objects) and the request's
// input language are answered by the engine root (KTProjectSearch.cpp,
// KTProjectWindow.cpp).
#include "KTCommon/DictSeams.h"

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

