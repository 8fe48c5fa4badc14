#include "tools/zrpb/type_library.h"

#include "tools/zrpb/command_error.h"

#include "kit/com_ptr.h"

namespace zrpb {

namespace {

// The library's attributes, released with the library's own function.
class LibraryAttributes {
public:
    explicit LibraryAttributes(ITypeLib *library) : m_library(library)
    {
        ThrowIfFailed(library->GetLibAttr(&m_attributes), "ITypeLib::GetLibAttr");
    }
    LibraryAttributes(const LibraryAttributes &) = delete;
    LibraryAttributes &operator=(const LibraryAttributes &) = delete;
    ~LibraryAttributes()
    {
        if (m_attributes) m_library->ReleaseTLibAttr(m_attributes);
    }
    const TLIBATTR &Get() const { return *m_attributes; }

private:
    ITypeLib *m_library;
    TLIBATTR *m_attributes = nullptr;
};

kit::ComPtr<ITypeLib> Load(const kit::WString &path, REGKIND kind)
{
    kit::ComPtr<ITypeLib> library;
    ThrowIfFailed(LoadTypeLibEx(path.c_str(), kind, &library), "LoadTypeLibEx");
    return library;
}

} // namespace

bool PlatformHasTypeLibraries() { return true; }

void RegisterTypeLibrary(const kit::WString &path) { Load(path, REGKIND_REGISTER); }

void UnregisterTypeLibrary(const kit::WString &path)
{
    const kit::ComPtr<ITypeLib> library = Load(path, REGKIND_NONE);
    const LibraryAttributes attributes(library.Get());
    const TLIBATTR &a = attributes.Get();
    ThrowIfFailed(UnRegisterTypeLib(a.guid, a.wMajorVerNum, a.wMinorVerNum, a.lcid, a.syskind), "UnRegisterTypeLib");
}

} // namespace zrpb
