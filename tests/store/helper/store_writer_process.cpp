// One of the other processes of the cross-process tests:
//   store_writer_process <catalogue> <writer name> <commits>
// commits values "V0".."Vn-1" under Writers/<writer name>, one write access per value, each
// saved at once. Exits 0 when every save succeeded.
#include "kit/text_conversion.h"
#include "store/registry_store.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: store_writer_process <catalogue> <writer name> <commits>\n");
        return 64;
    }
    try {
        kit::WString path = kit::FromUtf8(argv[1]);
        kit::WString writer = kit::FromUtf8(argv[2]);
        int commits = std::atoi(argv[3]);
        for (int i = 0; i < commits; ++i) {
            CXmlRegistry root = OpenRegistry(path, false, KEY_ALL_ACCESS);
            CXmlRegistry key;
            if (FAILED(root.OpenKey(kit::FromUtf8("Writers").c_str(), key)) ||
                FAILED(key.OpenKey(writer.c_str(), key)) ||
                FAILED(key.SetValue(kit::FromUtf8("V" + std::to_string(i)).c_str(), writer.c_str())))
                return 2;
            HRESULT hr = root.Save();
            if (FAILED(hr)) {
                std::fprintf(stderr, "save %d failed: 0x%08lX\n", i, static_cast<unsigned long>(hr));
                return 3;
            }
        }
    } catch (...) {
        return 4;
    }
    return 0;
}
