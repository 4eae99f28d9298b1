// The step listener of the engine's measurement (see KTPhases.h): one
// process-wide listener, and each thread's current step.
#include "KTCommon/KTPhases.h"

#include <atomic>

namespace kt {

namespace {

std::atomic<PhaseListener> g_listener{nullptr};
thread_local const char* t_phase = "";

} // namespace

PhaseListener SetPhaseListener(PhaseListener listener) {
    return g_listener.exchange(listener);
}

CPhaseScope::CPhaseScope(const char* phase) {
    const PhaseListener listener = g_listener.load(std::memory_order_relaxed);
    if (!listener)
        return;
    m_pOuter = t_phase;
    m_bOn = true;
    t_phase = phase;
    listener(phase);
}

CPhaseScope::~CPhaseScope() {
    if (!m_bOn)
        return;
    t_phase = m_pOuter;
    if (const PhaseListener listener = g_listener.load(std::memory_order_relaxed))
        listener(m_pOuter);
}

} // namespace kt
