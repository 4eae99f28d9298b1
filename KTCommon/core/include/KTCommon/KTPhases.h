// Named steps of the engine's work, for measurement: a benchmark installs a
// listener, and the engine tells it whenever the calling thread enters or
// leaves one of its steps (the connect's, a search, a layout, glyph reads).
// Without a listener a step costs one atomic load.
#pragma once

namespace kt {

/// Called with the name of the step the calling thread is in from now on ("" outside any).
using PhaseListener = void (*)(const char* phase);

/// Installs the listener (null: none); returns the previous one.
PhaseListener SetPhaseListener(PhaseListener listener);

/// The calling thread is in the named step for the scope's life; nested steps
/// hand back to the enclosing one when they end.
class CPhaseScope {
public:
    explicit CPhaseScope(const char* phase);
    ~CPhaseScope();
    CPhaseScope(const CPhaseScope&) = delete;
    CPhaseScope& operator=(const CPhaseScope&) = delete;

private:
    const char* m_pOuter = nullptr;
    bool m_bOn = false;
};

} // namespace kt
