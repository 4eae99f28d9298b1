// The factory table and the verify-files list of CDictTables.
//
// The factory rows (customdict) name the twelve dictionaries that get the
// program's own classes; the engine builds every other one as its ordinary
// dictionary.
#include "desktop/DictTables.h"

#include "customdict/CustomDictionary.h"

#include <iterator>

namespace desk {

namespace {

// One row of the verify-files list: the constructor passes m_size to AddVerifyFile as the entry's
// key and m_path as its text.
struct TVerifyRow {
    int m_size;
    const char16_t* m_path;
};

// The constructor adds these rows to the verify-files list in the order they are written here.
const TVerifyRow kVerifyRows[] = {
    {184567738, u"edData/KJN.bin"},    {101213, u"edData/KJNM.bin"},
    {267132857, u"edData/GPD.bin"},    {64086, u"edData/GPDM.bin"},
    {9152716, u"edData/NSJE.bin"},     {22986208, u"edData/RDS.bin"},
    {140931, u"edData/RDSM.bin"},      {15701339, u"edData/RDP.bin"},
    {138936, u"edData/RDPM.bin"},      {240011436, u"edData/RHEJ.bin"},
    {185770, u"edData/RHEJM.bin"},     {8159288, u"edData/OALD.bin"},
    {79403308, u"edData/ODE.bin"},     {5543369, u"edData/OTE.bin"},
    {215393682, u"edData/OSD.bin"},    {72469, u"edData/OSDM.bin"},
    {18029093, u"edData/KANGO.bin"},   {121284, u"edData/KANGOM.bin"},
    {634384, u"edData/TECHE.bin"},     {9370996, u"edData/PJE3.bin"},
    {103762, u"edData/PJE3M.bin"},     {440818062, u"edData/MDC.bin"},
    {152152, u"edData/MDCM.bin"},      {1587536, u"edData/MDCA.bin"},
    {74451, u"edData/MDCAM.bin"},      {833649, u"edData/MDCG.bin"},
    {65987, u"edData/MDCGM.bin"},      {109635708, u"edData/ISMDC.bin"},
    {6435460, u"edData/ISMDCM.bin"},   {42541419, u"edData/YAK.bin"},
    {159434, u"edData/YAKM.bin"},      {70406, u"edData/CPRT.bin"},
    {234700, u"edData/HypnPick.bin"},  {212965408, u"edData/MultiIdx.bin"},
    {4542284, u"edData/S3StdFnt.bin"}, {7361332, u"edData/UCFont.bin"},
};
// Guards the row count: adding or removing a row must also change this number, or the build fails.
static_assert(std::size(kVerifyRows) == 36);

} // namespace

// The table is a function-local static. It is built on the first call and lives until the program
// exits, so every caller shares the same verify-files list.
CDictTables* CDictTables::GetInstance() {
    static CDictTables tables;
    return &tables;
}

// The verify-files list is filled only here, once, when the single instance is first built.
CDictTables::CDictTables() {
    for (const TVerifyRow& row : kVerifyRows)
        AddVerifyFile(row.m_size, row.m_path);
}

// Deleting the entries here frees the heap objects that AddVerifyFile made.
CDictTables::~CDictTables() {
    ClearVerifyFiles();
}

// Passes on the pointer that CustomDictFactoryTable returns, unchanged. The application hands it
// to the project at start-up.
const TCustomDict* CDictTables::GetCustomDictTbl() const {
    return CustomDictFactoryTable();
}

void CDictTables::AddVerifyFile(int key, const WCHAR* text) {
    // Each entry is allocated on the heap and owned by m_VerifyFiles until ClearVerifyFiles
    // deletes it. The int key is cast to DWORD, so a negative key would wrap around.
    m_VerifyFiles.push_back(new CKeyTextW(static_cast<DWORD>(key), text));
}

void CDictTables::ClearVerifyFiles() {
    // The entries are deleted before the vector is emptied, so no pointer is left behind and
    // nothing is freed twice.
    for (CKeyTextW* item : m_VerifyFiles)
        delete item;
    m_VerifyFiles.clear();
}

} // namespace desk
