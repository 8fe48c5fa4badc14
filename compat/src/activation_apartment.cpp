// CoInitialize, CoInitializeEx and CoUninitialize: per-thread counts of apartment entries.
// No marshalling exists on this platform, so an apartment is only the bookkeeping that
// Windows does: the model a thread chose, how often it entered, and whether the process has
// a multithreaded apartment that uninitialized threads may use.
#include "activation.h"

#include <atomic>

namespace {

enum class Model { None, SingleThreaded, MultiThreaded };

std::atomic<int> g_multithreadedThreads{0};

struct ThreadApartment {
    Model model = Model::None;
    unsigned entries = 0;

    void Leave()
    {
        if (model == Model::MultiThreaded) --g_multithreadedThreads;
        model = Model::None;
        entries = 0;
    }
    // A thread that ends without balancing its calls leaves its apartment with it.
    ~ThreadApartment()
    {
        if (entries) Leave();
    }
};

thread_local ThreadApartment t_apartment;

} // namespace

bool wincompat::activation::ComUsableOnThisThread()
{
    return t_apartment.entries > 0 || g_multithreadedThreads.load() > 0;
}

STDAPI CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    if (pvReserved) return E_INVALIDARG;
    Model model = (dwCoInit & COINIT_APARTMENTTHREADED) ? Model::SingleThreaded : Model::MultiThreaded;
    ThreadApartment &apartment = t_apartment;
    if (apartment.entries == 0) {
        apartment.model = model;
        apartment.entries = 1;
        if (model == Model::MultiThreaded) ++g_multithreadedThreads;
        return S_OK;
    }
    if (apartment.model != model) return RPC_E_CHANGED_MODE;
    ++apartment.entries;
    return S_FALSE;
}

STDAPI CoInitialize(LPVOID pvReserved) { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

STDAPI_(void) CoUninitialize()
{
    ThreadApartment &apartment = t_apartment;
    if (apartment.entries == 0) return;
    if (--apartment.entries == 0) apartment.Leave();
}

STDAPI CoGetCurrentLogicalThreadId(GUID *pguid)
{
    if (!pguid) return E_INVALIDARG;
    static std::atomic<unsigned long> next{0};
    thread_local const unsigned long mine = ++next;
    // A fixed pattern with the thread's number in front: unique within the process, which is
    // all a logical thread identifier is compared in.
    *pguid = {static_cast<DWORD>(mine), 0x10C1, 0x4A1E, {0x80, 0x7E, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x01}};
    return S_OK;
}
