// One of the other processes of the cross-process tests:
//   store_writer_process <catalogue> <writer name> <commits>
// commits values "V0".."Vn-1" under Writers/<writer name>, one write access per value, each
// saved at once. Exits 0 when every save succeeded.
//   store_writer_process lock <catalogue> <writer name> <order file>
// takes the catalogue's writer lock and, holding it, appends "<writer name>\n" to the order
// file. Exits 0 when the lock was held.
//   store_writer_process hold <catalogue> <writer name> <order file>
// the same, but keeps the lock (or keeps waiting for it) until it is killed.
#include "kit/text_conversion.h"
#include "store/registry_store.h"
#include "store/writer_lock.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int AppendUnderLock(const char *catalogue, const char *writer, const char *orderFile, bool hold)
{
    const CCatalogueWriterLock lock(kit::FromUtf8(catalogue));
    while (hold) Sleep(1000);
    if (FAILED(lock.Status())) {
        std::fprintf(stderr, "lock failed: 0x%08lX\n", static_cast<unsigned long>(lock.Status()));
        return 3;
    }
    FILE *order = std::fopen(orderFile, "ab");
    if (!order) return 2;
    std::fprintf(order, "%s\n", writer);
    return std::fclose(order) == 0 ? 0 : 2;
}

} // namespace

int main(int argc, char **argv)
{
    try {
        const bool hold = argc == 5 && std::strcmp(argv[1], "hold") == 0;
        if (hold || (argc == 5 && std::strcmp(argv[1], "lock") == 0))
            return AppendUnderLock(argv[2], argv[3], argv[4], hold);
        if (argc != 4) {
            std::fprintf(stderr, "usage: store_writer_process <catalogue> <writer name> <commits>\n"
                                 "       store_writer_process lock|hold <catalogue> <writer name> <order file>\n");
            return 64;
        }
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
