// Threads of the module's own that may outlive every object of it: a watcher that is let go
// while it still calls out, or that stops itself. Such a thread is counted by the module from
// before it starts to its very end, so that DllCanUnloadNow answers S_FALSE while one runs, and
// it holds a reference on the module file besides, which it lets go of with
// FreeLibraryAndExitThread: nothing of the module runs on the thread once the module may go.
// Nobody joins such a thread; it ends by itself when its work returns.
#pragma once

#include "kit/platform.h"

#include <functional>

namespace kit {

// Runs work on a new thread, inside the multithreaded apartment (entered and left on that
// thread, around work). Fails with the platform's error, the module counting nothing then.
HRESULT StartModuleThread(std::function<void()> work);

} // namespace kit
