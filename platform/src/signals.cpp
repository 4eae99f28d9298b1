// The watcher of the ending signals. The signals are blocked in every thread
// (the mask is inherited by threads started later), so none of them runs a
// handler in the middle of the layer's work; a thread of its own reads them
// from a signalfd and posts WM_CLOSE to the main window, which wakes the
// user-interface thread's wait like any posted message. After the first
// signal the watcher puts the default actions back and unblocks them in its
// own thread only, so a second signal is delivered to it and ends the process.
#include "platform/signals.h"
#include "platform/message.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr UINT kCloseMessage = 0x0010; // WM_CLOSE

std::mutex g_mutex;
std::atomic<int> g_caughtSignal{0};
HWND g_target = nullptr;
bool g_pending = false; // a signal came while no window was set

sigset_t g_caught; // the ending signals the watcher reads

// The ending signals the process did not start with ignored: a program started under nohup, or
// in the background of a script (SIGINT), keeps ignoring them.
sigset_t EndSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int signo : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(signo, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            sigaddset(&set, signo);
    }
    return set;
}

void CloseTarget(int signo) {
    int none = 0;
    g_caughtSignal.compare_exchange_strong(none, signo);
    HWND target;
    {
        std::lock_guard lock(g_mutex);
        target = g_target;
        g_pending = !target;
    }
    if (target && !PostMessageW(target, kCloseMessage, 0, 0)) {
        std::lock_guard lock(g_mutex);
        g_pending = true; // the window went meanwhile: the next one set closes
    }
}

// Runs on the watcher thread: the default actions come back for the second signal.
void RestoreDefaults() {
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        if (sigismember(&g_caught, signo))
            std::signal(signo, SIG_DFL);
    pthread_sigmask(SIG_UNBLOCK, &g_caught, nullptr);
}

void Watch(int fd) {
    signalfd_siginfo info{};
    for (;;) {
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n == static_cast<ssize_t>(sizeof info))
            break;
        if (n < 0 && errno != EINTR)
            return;
    }
    ::close(fd);
    CloseTarget(static_cast<int>(info.ssi_signo));
    RestoreDefaults();
    // Stays alive as the one thread the ending signals reach now.
    for (;;)
        ::pause();
}

} // namespace

bool CatchEndSignals() {
    const sigset_t set = EndSignals();
    g_caught = set;
    sigset_t old;
    if (pthread_sigmask(SIG_BLOCK, &set, &old) != 0)
        return false;
    const int fd = signalfd(-1, &set, SFD_CLOEXEC);
    if (fd < 0) {
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return false;
    }
    try {
        std::thread(Watch, fd).detach();
    } catch (...) {
        ::close(fd);
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return false;
    }
    return true;
}

void SetEndSignalWindow(HWND hwnd) {
    bool post = false;
    {
        std::lock_guard lock(g_mutex);
        g_target = hwnd;
        post = hwnd && g_pending;
        if (post)
            g_pending = false;
    }
    if (post)
        PostMessageW(hwnd, kCloseMessage, 0, 0);
}

int CaughtEndSignal() {
    return g_caughtSignal.load();
}

namespace headless {
void InjectEndSignal(int signo) {
    CloseTarget(signo);
}
} // namespace headless

} // namespace plat
