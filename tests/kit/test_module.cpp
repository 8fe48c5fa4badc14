#include "test_module.h"

#include "probe_object.h"

CKitTestModule g_testModule;

std::span<_ATL_OBJMAP_ENTRY> CKitTestModule::GetObjectMap()
{
    static _ATL_OBJMAP_ENTRY entries[] = {kit::ClassEntry<CProbe>()};
    return entries;
}
