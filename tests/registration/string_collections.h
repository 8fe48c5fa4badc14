// Stand-ins for the framework's ZRStringMap and ZRStringList, registered in the test process
// under their real CLSIDs, so that the description's getters have components to fill. They
// keep what they are given and hand it back; the map can be told to refuse one key, so that
// a failing Add can be shown.
#pragma once

#include "kit/com_ptr.h"
#include "kit/platform.h"

#include <ZRCollections.h>

#include <string>
#include <utility>
#include <vector>

namespace regtest {

// Add refuses this key with AddRefusal.
extern const OLECHAR RefusedKey[];
constexpr HRESULT AddRefusal = E_ACCESSDENIED;

// Registers both class objects for the scope's life.
class RegisteredCollections {
public:
    RegisteredCollections();
    RegisteredCollections(const RegisteredCollections &) = delete;
    RegisteredCollections &operator=(const RegisteredCollections &) = delete;
    ~RegisteredCollections();

private:
    DWORD m_mapCookie = 0;
    DWORD m_listCookie = 0;
};

// What a map or list that the getters handed out holds, read through their client faces.
std::vector<std::pair<std::string, std::string>> MapEntries(IZRStringMap *map);
std::vector<std::string> ListItems(IZRStringList *list);

} // namespace regtest
