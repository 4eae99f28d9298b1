// Minimal bodies of the collaborators declared in KTSeams.h. Each block goes
// when the work that builds its collaborator lands; none of them reads the unit.
#include "KTCommon/KTProject.h"
#include "KTCommon/KTSeams.h"

