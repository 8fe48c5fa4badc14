// The built DLL's export table and REGISTRY resources, read from the loaded image.
#include "tests/module/module_fixture.h"

#include <fstream>
#include <iterator>

namespace moduletest {
namespace {

class ImageTest : public ServerFixture {};

TEST_F(ImageTest, ExportsExactlyTheFourEntryPointsAtOrdinalsOneToFour)
{
    auto base = reinterpret_cast<const BYTE *>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    ASSERT_NE(dir.VirtualAddress, 0u);
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + dir.VirtualAddress);
    ASSERT_EQ(exports->NumberOfFunctions, 4u);
    ASSERT_EQ(exports->NumberOfNames, 4u);
    auto names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
    auto ordinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
    const char *expected[] = {"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer", "DllUnregisterServer"};
    for (DWORD i = 0; i < 4; ++i) {
        EXPECT_STREQ(reinterpret_cast<const char *>(base + names[i]), expected[i]);
        EXPECT_EQ(exports->Base + ordinals[i], i + 1) << expected[i];
    }
}

TEST_F(ImageTest, RegistryScriptsAreCarriedByteForByte)
{
    const struct {
        UINT id;
        const char *file;
        size_t size;
    } scripts[] = {{101, "/module/ZRPluginBase.rgs", 129}, {102, "/module/ZRPBRegistration.rgs", 239}};
    for (const auto &s : scripts) {
        HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(s.id), L"REGISTRY");
        ASSERT_NE(resource, nullptr) << s.id;
        const char *bytes = static_cast<const char *>(LockResource(LoadResource(module, resource)));
        std::string carried(bytes, SizeofResource(module, resource));
        std::ifstream source(std::string(ZRPB_SOURCE_DIR) + s.file, std::ios::binary);
        std::string expected((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>());
        EXPECT_EQ(carried.size(), s.size) << s.id;
        EXPECT_EQ(carried, expected) << s.id;
        EXPECT_EQ(carried.substr(0, 6), "HKCR\r\n");
    }
}

} // namespace
} // namespace moduletest
