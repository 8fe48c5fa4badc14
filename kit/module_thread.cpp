#include "kit/module_thread.h"

#include "kit/atl_module.h"
#include "kit/handles.h"

#include <cstdlib>
#include <memory>

namespace kit {
namespace {

struct ThreadStart {
    std::function<void()> work;
    HMODULE module = nullptr;
};

// The module's count of the thread, taken before it starts; the thread gives it back.
class ThreadCount {
public:
    ThreadCount() noexcept
    {
        if (g_module) g_module->Lock();
    }
    ~ThreadCount()
    {
        if (!m_handedOver) Release();
    }
    ThreadCount(const ThreadCount &) = delete;
    ThreadCount &operator=(const ThreadCount &) = delete;
    void HandOver() noexcept { m_handedOver = true; }
    static void Release() noexcept
    {
        if (g_module) g_module->Unlock();
    }

private:
    bool m_handedOver = false;
};

// Test seam: the milliseconds a thread waits after it let go of the module's count and before
// it lets go of the module file, the window in which an unload must already be harmless.
DWORD LingerAfterLettingGoMs() noexcept
{
    const char *text = std::getenv("ZRPB_MODULE_THREAD_LINGER_MS");
    return text ? static_cast<DWORD>(std::strtoul(text, nullptr, 10)) : 0;
}

// Everything of the thread that needs the module, its work's holders included: over when
// this returns, but for the module file, which the caller lets go of on its way out.
HMODULE RunAndLetGo(ThreadStart *raw) noexcept
{
    std::unique_ptr<ThreadStart> start(raw);
    const HMODULE module = start->module;
    {
        const Apartment apartment = EnterApartment(COINIT_MULTITHREADED);
        try {
            start->work();
        } catch (...) {
            // The work's failure is its own: the thread still ends as counted.
        }
        start.reset();
    }
    ThreadCount::Release();
    if (const DWORD linger = LingerAfterLettingGoMs()) Sleep(linger);
    return module;
}

DWORD WINAPI ModuleThread(LPVOID parameter)
{
    if (const HMODULE module = RunAndLetGo(static_cast<ThreadStart *>(parameter)))
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

} // namespace

HRESULT StartModuleThread(std::function<void()> work)
{
    auto start = std::make_unique<ThreadStart>();
    start->work = std::move(work);
    // The module file stays while the thread runs, even once its count is gone.
    ModuleHandle module;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&ModuleThread),
                            &module))
        return HRESULT_FROM_WIN32(GetLastError());
    start->module = module.Get();
    ThreadCount count;
    const KernelHandle thread(CreateThread(nullptr, 0, ModuleThread, start.get(), 0, nullptr));
    if (!thread) {
        const HRESULT failed = HRESULT_FROM_WIN32(GetLastError());
        return FAILED(failed) ? failed : E_FAIL;
    }
    // The thread's own now: it lets go of all three on its way out.
    start.release();
    module.Release();
    count.HandOver();
    return S_OK;
}


} // namespace kit
