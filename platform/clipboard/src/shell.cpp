// The shell's "open" for web addresses.
#include "platform/backend.h"
#include "platform/utf.h"
#include "platform/clipboard.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

extern char** environ;

namespace plat {

namespace {

// While this is set, addresses are logged instead of launched.
std::atomic<bool> g_shellTestMode{false};
std::mutex g_logMutex;
std::vector<std::string> g_shellLog;

// Only plain http and https addresses: no other scheme, no spaces or control characters.
bool SafeWebAddress(std::u16string_view url) {
    auto starts = [&](std::u16string_view prefix) {
        if (url.size() <= prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char16_t c = url[i];
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    if (!starts(u"http://") && !starts(u"https://"))
        return false;
    for (char16_t c : url)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

} // namespace

void SetShellTestMode(bool on) {
    g_shellTestMode = on;
}

// A null operation counts as "open". Results above 32 mean success.
HINSTANCE ShellExecuteW(HWND, const WCHAR* operation, const WCHAR* file, const WCHAR*, const WCHAR*,
                        int) {
    auto code = [](std::intptr_t v) { return reinterpret_cast<HINSTANCE>(v); };
    if (operation && std::u16string_view(operation) != u"open")
        return code(SE_ERR_ACCESSDENIED);
    if (!file || !SafeWebAddress(file))
        return code(SE_ERR_ACCESSDENIED);
    const std::string url = Utf16ToUtf8(file);
    // The headless backend never spawns a process; it only logs.
    if (g_shellTestMode || std::string_view(Backend().Name()) == "headless") {
        std::lock_guard lock(g_logMutex);
        g_shellLog.push_back(url);
        return code(42);
    }
    std::string program = "xdg-open";
    std::vector<char*> argv{program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and runs no shell, and the address is passed as a single
    // argument.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv.data(), environ) != 0)
        return code(SE_ERR_NOASSOC);
    // The detached thread waits on the child so its exit status is collected.
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
    return code(42);
}

namespace headless {
std::vector<std::string> ShellOpenLog() {
    std::lock_guard lock(g_logMutex);
    return g_shellLog;
}
} // namespace headless

} // namespace plat
