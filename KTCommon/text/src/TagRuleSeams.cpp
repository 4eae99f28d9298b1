// The engine's entry points to the mark-up rule objects (declared in
// ProjectSeams.h and DictSeams.h): the engine root makes them per text window,
// dictionaries bind them to their data file, and the history adjustment asks
// them about tag codes and domains. A null rule object answers "none".
#include "KTCommon/DictSeams.h"
#include "KTCommon/KTProject.h"
#include "KTCommon/KTTagRule.h"
#include "KTCommon/ProjectSeams.h"

#include <new>

CKTTagRuleSet* KTNewTagRuleObject(CKTProject* project, WORD, int userCustom) {
    if (userCustom)
        return new (std::nothrow) CKTUCTagRule(project);
    return new (std::nothrow) CKTTagRule(project);
}

void KTTagRuleBindFile(CKTTagRuleSet* rule, WORD fileNo) {
    if (rule)
        rule->ReadTagRuleInfo(fileNo);
}
WORD KTTagRuleGetTagCode(CKTTagRuleSet* rule, DWORD entryNo, WORD line) {
    return rule ? rule->Tag_GetTagCode(entryNo, line) : 0xFFFF;
}
WORD KTTagRuleIsDomain(CKTTagRuleSet* rule, WORD tag) {
    return rule && tag != 0xFFFF ? rule->ISDOMAIN(tag) : 0;
}
void KTTagRuleBuildDomainStack(CKTTagRuleSet* rule, DWORD entryNo, WORD line) {
    if (rule)
        rule->BuildDomainStack(entryNo, line);
}
WORD KTTagRuleCurrDomain(CKTTagRuleSet* rule) {
    return rule ? rule->CurrDomain() : 0;
}
WORD KTTagRuleDomainAttr(CKTTagRuleSet* rule, WORD domain) {
    return rule ? rule->DomainAttr(domain) : 0;
}
int KTTagRuleKeyLine(CKTTagRuleSet* rule, WORD tag) {
    // Without a rule object every line counts as a key line, so the phrase walk stops at once.
    return rule ? (rule->KEY_LN(tag) != 0 ? 1 : 0) : 1;
}
void KTDeleteTagRule(CKTTagRuleSet* rule) {
    delete rule;
}
