// Declared interfaces of the collaborators that cards and dictionaries hand
// out and call: the engine's default search, layout, mark-up rule, splitter,
// list and text objects, the operations of a mark-up rule object that the
// history adjustment needs, the list string's dictionary binding and the
// current request's input language.
//
// The work that builds each collaborator completes its functions here (and
// removes their bodies from DictSeams.cpp); until then each body answers
// "none": null objects, input language 0. The mark-up rule operations are
// answered by the rule objects (KTCommon/text/src/TagRuleSeams.cpp); a null
// rule object answers 0xFFFF tag codes and no domains.
#pragma once

#include "platform/types.h"

class CKTProject;
class CKTSearch;
class CKTText;
class CKTTagRuleSet;
class CKTSplitWord;
class CKTListString;
class CKTListViewDataMng;
class CKTTextViewDataMng;

// The engine's defaults, which a card hands out when its library gives none.
/// The project's search object for the dictionary and search type; null when none.
CKTSearch* KTGetDefaultSearch(CKTProject* project, WORD dictID, WORD searchType);
/// A new default text-layout object for the window; null when none.
CKTText* KTGetDefaultText(CKTProject* project, WORD dictID, WORD window);
/// A new default mark-up rule object for the window; null when none.
CKTTagRuleSet* KTGetDefaultTagRule(CKTProject* project, WORD dictID, WORD window);
/// The default word splitter of the dictionary; null when none.
CKTSplitWord* KTGetDefaultSplitWord(CKTProject* project, WORD dictID);
/// The default list-string object; null when none.
CKTListString* KTGetDefaultListString(CKTProject* project, WORD dictID);
/// The default list model; null when none.
CKTListViewDataMng* KTGetDefaultListViewDataMng(CKTProject* project, WORD dictID);
/// A new default text-view model for the window; null when none.
CKTTextViewDataMng* KTGetDefaultTextViewDataMng(CKTProject* project, WORD dictID, WORD window);

// Mark-up rule objects.
/// Binds the rule object to a data file number (its slot 1).
void KTTagRuleBindFile(CKTTagRuleSet* rule, WORD fileNo);
/// Tag code of a line of an entry; 0xFFFF past the last line.
WORD KTTagRuleGetTagCode(CKTTagRuleSet* rule, DWORD entryNo, WORD line);
/// Domain code a tag opens (bit 0x100) or closes; 0 for none.
WORD KTTagRuleIsDomain(CKTTagRuleSet* rule, WORD tag);
/// Rebuilds the domain stack from the lines before `line`.
void KTTagRuleBuildDomainStack(CKTTagRuleSet* rule, DWORD entryNo, WORD line);
/// The top domain of the stack.
WORD KTTagRuleCurrDomain(CKTTagRuleSet* rule);
/// Attribute word of a domain.
WORD KTTagRuleDomainAttr(CKTTagRuleSet* rule, WORD domain);
/// Non-zero when the tag marks a key line.
int KTTagRuleKeyLine(CKTTagRuleSet* rule, WORD tag);
/// Deletes a rule object through its virtual destructor.
void KTDeleteTagRule(CKTTagRuleSet* rule);

// List strings.
/// The dictionary ID the list string is bound to (its slot 1).
WORD KTListStringGetDictID(CKTListString* listString);
/// Re-binds the list string to another dictionary ID (its slot 2).
void KTListStringSetDictID(CKTListString* listString, WORD dictID);

// Searches.
/// Input-language byte of the project's current search request.
BYTE KTGetRequestInputLanguage(CKTProject* project);
