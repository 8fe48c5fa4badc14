#include "test_module.h"

#include "probe_object.h"

CKitTestModule g_testModule;

std::span<kit::ClassTableEntry> CKitTestModule::GetObjectMap()
{
    static kit::ClassTableEntry entries[] = {kit::ClassEntry<CProbe>()};
    return entries;
}
