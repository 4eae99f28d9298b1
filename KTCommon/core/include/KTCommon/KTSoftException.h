// Soft exceptions of the engine.
//
// A unit operation that still fails after its retries cannot be answered by a
// return code: it happens deep inside a search, a layout or a glyph request.
// CKTProject::RaiseSoftException records that the unit is lost and throws a
// CKTSoftException carrying one of the ESOFTEXCEPTION codes. Every place that
// reaches the unit on behalf of a caller runs inside a guard that catches
// this type only, calls CKTProject::FilterSoftException (which reports the
// loss to the desktop program once) and returns its operation's failure
// value (KTSoftGuard in KTProject.h). Nothing else is caught: the thread cancel (plat::CThreadExit) passes
// through every guard.
#pragma once

#include "platform/types.h"


/// Codes of the soft exceptions (0xE0000006 is never raised).
enum ESOFTEXCEPTION : DWORD {
    SOFTEXCEPTION_OPEN = 0xE0000001,        // the unit could not open a file by wide name
    SOFTEXCEPTION_READWRITE = 0xE0000002,   // read or write failed, bad file number, configuration not loaded
    SOFTEXCEPTION_SECTOR = 0xE0000003,      // sector or block could not be read
    SOFTEXCEPTION_SEEK = 0xE0000004,        // seek failed
    SOFTEXCEPTION_FILETOSECTOR = 0xE0000005, // file-to-sector mapping failed
    SOFTEXCEPTION_SDBLOCK = 0xE0000007,     // SD block could not be read
};

/// The one exception type of the engine: a lost unit, with its code.
class CKTSoftException {
public:
    explicit CKTSoftException(DWORD code) : m_dwCode(code) {}
    /// The ESOFTEXCEPTION code.
    DWORD GetCode() const { return m_dwCode; }

private:
    DWORD m_dwCode;
};
