// What the platform under the tests does differently, so that one test states both outcomes.
// platform_facts_win32.cpp and platform_facts_posix.cpp give the answers; the build picks one.
#pragma once

// A client in a single-threaded apartment reaches the free-threaded objects through proxies.
extern const bool kStaClientsUseProxies;
// Registration registers the type library, so IDispatch works after it.
extern const bool kTypeLibrariesExist;
