// Dynamic libraries: bare Windows-style names mapped to shared objects in the
// plug-in folder, loaded with dlopen and kept as kernel objects.
#include "platform/library.h"
#include "platform/handle.h"
#include "platform/sync.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace plat {

namespace {

// Text of the calling thread's last LoadLibraryW failure, cleared on success and read through
// LastLibraryError.
thread_local std::string tls_lastError;

class CLibraryObject : public CKernelObject {
public:
    // Unload runs both from OnClose (CloseHandle or FreeLibrary) and from the destructor; the
    // second call finds a null module and does nothing.
    explicit CLibraryObject(void* module) : m_module(module) {}
    ~CLibraryObject() override { Unload(); }
    void OnClose() override { Unload(); }

    // The lock keeps a lookup from racing a dlclose on another thread; once the library is closed
    // every lookup gives null.
    void* Lookup(const char* name) {
        std::lock_guard lock(m_mutex);
        return m_module ? dlsym(m_module, name) : nullptr;
    }

private:
    void Unload() {
        std::lock_guard lock(m_mutex);
        if (m_module)
            dlclose(m_module);
        m_module = nullptr;
    }

    std::mutex m_mutex;
    void* m_module;
};

bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'_' || c == u'-' || c == u'.';
}

bool EndsWithDll(const std::string& s) {
    if (s.size() < 4)
        return false;
    const std::string tail = s.substr(s.size() - 4);
    // OR-ing 0x20 turns upper-case ASCII letters into lower-case, so ".DLL" and ".Dll" match too.
    return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' &&
           (tail[3] | 0x20) == 'l';
}

} // namespace

std::string LibraryFileName(const WCHAR* name) {
    // A leading dot is refused, so names such as ".hidden" or ".." alone are never loaded.
    if (!name || !name[0] || name[0] == u'.')
        return {};
    std::string narrow;
    for (const WCHAR* p = name; *p; ++p) {
        // Only the plain name characters: this also refuses '/', '\\', ':' and every
        // character outside ASCII, so the name can never leave the plug-in folder.
        if (!IsNameChar(*p) || narrow.size() >= 200)
            return {};
        narrow.push_back(static_cast<char>(*p));
    }
    // Any double dot is refused, even inside a name such as "a..b".
    if (narrow.find("..") != std::string::npos)
        return {};
    // Example: L"Foo.DLL" becomes "Foo" and then "libFoo.so"; L"foo" becomes "libfoo.so".
    if (EndsWithDll(narrow))
        narrow.resize(narrow.size() - 4);
    if (narrow.empty())
        return {};
    return "lib" + narrow + ".so";
}

std::string ProgramFolder() {
    char buffer[4096];
    // readlink does not add a terminating NUL, so the string is built from the returned length.
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return {};
    std::string path(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // An executable in the root folder gives "/" rather than an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string PluginFolder() {
    const char* env = std::getenv("VARDELIN_PLUGIN_DIR");
    // Only an absolute path is taken from the variable; any other value falls back to the
    // executable's folder.
    if (env && env[0] == '/')
        return env;
    return ProgramFolder();
}

HMODULE LoadLibraryW(const WCHAR* fileName) {
    const std::string file = LibraryFileName(fileName);
    if (file.empty()) {
        tls_lastError = "library name refused (only bare file names are loaded)";
        return nullptr;
    }
    const std::string folder = PluginFolder();
    if (folder.empty()) {
        tls_lastError = "plug-in folder unknown";
        return nullptr;
    }
    // A root folder gives "/libX.so" instead of "//libX.so".
    const std::string path = folder == "/" ? "/" + file : folder + "/" + file;
    // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
    // rather than at a later call; RTLD_LOCAL keeps its symbols out of the resolution of libraries
    // loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        tls_lastError = why ? why : "dlopen failed";
        return nullptr;
    }
    tls_lastError.clear();
    return RegisterHandle(std::make_shared<CLibraryObject>(module));
}

void* GetProcAddress(HMODULE module, const char* name) {
    if (!name)
        return nullptr;
    auto library = LookupHandleAs<CLibraryObject>(module);
    return library ? library->Lookup(name) : nullptr;
}

BOOL FreeLibrary(HMODULE module) {
    // The kind check keeps FreeLibrary from closing a handle that belongs to another kind of
    // object.
    if (!LookupHandleAs<CLibraryObject>(module))
        return 0;
    return CloseHandle(module);
}

std::string LastLibraryError() { return tls_lastError; }

} // namespace plat
