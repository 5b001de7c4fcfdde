/*
 * Backs the VentrixArm function table with a shared library that is opened at run time. Each table
 * entry is a trampoline that looks up its symbol on first use under the binding's mutex. It caches
 * the address in an atomic slot, so later calls skip the lock. The library is opened at most once
 * per path. A missing file or symbol shows an error box, and the call returns a zero or empty
 * result. PROBE_SetLibraryPath closes the library and clears every slot, so the next call opens
 * and resolves again from the new file.
 */
#include "probe/VentrixArmBinding.h"

#include "platform/Path.h"
#include "platform/Text.h"
#include "uihost/UiHost.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <type_traits>

#include <dlfcn.h>

namespace {

// One enumerator per table function, in list order; functionCount sizes the slot array.
enum FunctionIndex : size_t {
#define VENTRIXARM_INDEX(ret, name, params, args) index_##name,
    VENTRIXARM_FUNCTIONS(VENTRIXARM_INDEX)
#undef VENTRIXARM_INDEX
        functionCount
};

// A slot holds the looked-up address, or one of these before and after a
// failed look-up.
constexpr uintptr_t slotUnresolved = 0;
// The value 1 records a failed look-up, so the symbol is not searched for, nor the error shown,
// again until the path is reset.
constexpr uintptr_t slotMissing = 1;

// The one binding state of the process. The lock guards every field; the slots are also read
// without it by resolve.
struct Binding {
    std::mutex lock;   // guards loading, look-ups and the path
    std::string path;  // empty: the default file
    void* library = nullptr;
    // Set only by loadLocked, so a failed open is tried and reported once per path.
    bool loadTried = false;
    std::array<std::atomic<uintptr_t>, functionCount> slots{};
};

Binding& binding()
{
    // Function-local static, so it is built on first use with thread-safe initialisation.
    static Binding instance;
    return instance;
}

std::string defaultPath()
{
    char folder[PATH_MAX_CHARS];
    PATH_ProgramFolder(folder, sizeof folder);
    return std::string(folder) + "libVentrixARM.so";
}

void showError(const char* format, const char* name)
{
    // Room for a path plus the message format around it.
    char text[PATH_MAX_CHARS + 64];
    TEXT_Format(text, sizeof text, format, name);
    MessageBoxRequest request;
    request.caption = "Ventrix ARM Error";
    request.text = text;
    request.icon = MsgIcon::Error;
    request.topmost = true;
    UIHOST_Get().messageBox(request);
}

std::string libraryFile(const Binding& b)
{
    return b.path.empty() ? defaultPath() : b.path;
}

// Loads the library once; caller holds the lock.
void* loadLocked(Binding& b)
{
    // The flag is set before opening, so a failure is neither retried nor reported again until
    // PROBE_SetLibraryPath clears it.
    if (!b.loadTried) {
        b.loadTried = true;
        const std::string file = libraryFile(b);
        // PROBE_TryLoad may already have opened the library without setting loadTried.
        if (!b.library)
            b.library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!b.library)
            showError("Target DLL %s not found !", file.c_str());
    }
    return b.library;
}

// Address of function `index`, looked up once; nullptr when it is missing.
void* resolve(size_t index, const char* name)
{
    Binding& b = binding();
    // Double-checked look-up: this acquire load pairs with the release store below, so a thread
    // that sees an address skips the lock. Under the lock a relaxed reload is enough, because the
    // mutex orders it.
    uintptr_t slot = b.slots[index].load(std::memory_order_acquire);
    if (slot == slotUnresolved) {
        std::lock_guard guard(b.lock);
        slot = b.slots[index].load(std::memory_order_relaxed);
        if (slot == slotUnresolved) {
            void* address = nullptr;
            if (void* library = loadLocked(b)) {
                address = ::dlsym(library, name);
                if (!address)
                    showError("DLL function %s(...) not found !", name);
            }
            // A failed look-up, from a missing library or a missing symbol, is stored as
            // slotMissing, so later calls return nullptr at once.
            slot = address ? reinterpret_cast<uintptr_t>(address) : slotMissing;
            b.slots[index].store(slot, std::memory_order_release);
        }
    }
    return slot == slotMissing ? nullptr : reinterpret_cast<void*>(slot);
}

// What a call to a missing function returns.
template <typename R>
R missingResult()
{
    // A missing text function yields "" rather than null, so callers can use the result as a
    // string. Other types value-initialise to zero.
    if constexpr (std::is_void_v<R>)
        return;
    else if constexpr (std::is_same_v<R, const char*>)
        return "";
    else
        return R{};
}

// Expands to one call_<name> function per table entry. It looks up the symbol with the library
// prefix, so call_GetDLLVersion resolves "VENTRIXARM_GetDLLVersion".
#define VENTRIXARM_TRAMPOLINE(ret, name, params, args)                                                                 \
    ret call_##name params                                                                                             \
    {                                                                                                                  \
        using Function = ret(*) params;                                                                                \
        auto function = reinterpret_cast<Function>(resolve(index_##name, "VENTRIXARM_" #name));                        \
        if (!function)                                                                                                 \
            return missingResult<ret>();                                                                               \
        return function args;                                                                                          \
    }
// The same list is expanded below in the same order, so each table member gets its own trampoline.
VENTRIXARM_FUNCTIONS(VENTRIXARM_TRAMPOLINE)
#undef VENTRIXARM_TRAMPOLINE

constexpr VentrixArm table = {
#define VENTRIXARM_ENTRY(ret, name, params, args) &call_##name,
    VENTRIXARM_FUNCTIONS(VENTRIXARM_ENTRY)
#undef VENTRIXARM_ENTRY
};

}  // namespace

// The table is constant; only the library behind it changes with the path.
const VentrixArm& PROBE_Api()
{
    return table;
}

// A null path goes back to the default file next to the program. The slot resets are relaxed
// because the lock is held.
void PROBE_SetLibraryPath(const char* path)
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (b.library)
        ::dlclose(b.library);
    b.library = nullptr;
    b.loadTried = false;
    b.path = path ? path : "";
    for (auto& slot : b.slots)
        slot.store(slotUnresolved, std::memory_order_relaxed);
}

// Opens without an error box and without setting loadTried. A failure here is therefore tried and
// reported again by the next table call or by PROBE_IsLoaded. After a reported failure it returns
// false without retrying.
bool PROBE_TryLoad()
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    if (!b.library && !b.loadTried)
        b.library = ::dlopen(libraryFile(b).c_str(), RTLD_NOW | RTLD_LOCAL);
    return b.library != nullptr;
}

// Unlike PROBE_TryLoad, this opens through loadLocked, so a missing file is reported once.
bool PROBE_IsLoaded()
{
    Binding& b = binding();
    std::lock_guard guard(b.lock);
    return loadLocked(b) != nullptr;
}
