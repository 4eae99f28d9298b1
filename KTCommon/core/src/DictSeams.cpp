// Stand-in bodies of the interfaces in DictSeams.h: each answers "none" until
// the work that builds its collaborator replaces it. The mark-up rule
// operations are answered by the rule objects (text/src/TagRuleSeams.cpp), the
// list string's binding by text/src/ListSeams.cpp.
// The defaults a card hands out (search, layout, rule, splitter, list and text
// objects) and the request's input language are answered by the engine root
// (KTProjectSearch.cpp, KTProjectWindow.cpp).
#include "KTCommon/DictSeams.h"

