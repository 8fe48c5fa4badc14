// The process error mode: one process-wide value, exchanged atomically.
#include <windows.h>

#include <atomic>

namespace {
std::atomic<UINT> g_errorMode{0};
}

STDAPI_(UINT) SetErrorMode(UINT uMode) { return g_errorMode.exchange(uMode); }

STDAPI_(UINT) GetErrorMode() { return g_errorMode.load(); }
