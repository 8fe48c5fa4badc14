#include "registration/collection_builders.h"

#include "errors/com_exception.h"
#include "kit/bstr.h"
#include "kit/handles.h"

namespace {

template <class Builder>
kit::ComPtr<Builder> CreateBuilder(REFCLSID clsid, REFIID iid)
{
    kit::ComPtr<Builder> builder;
    ThrowIfFailed(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, builder.AsOut()));
    return builder;
}

} // namespace

kit::ComPtr<IZRStringMapBuilder> BuildStringMap(const CZRPBTextTable &table)
{
    auto map = CreateBuilder<IZRStringMapBuilder>(CLSID_ZRStringMap, IID_IZRStringMapBuilder);
    for (const auto &[key, text] : table.Items()) {
        const kit::BString keyCopy(key);
        const kit::BString textCopy(text);
        ThrowIfFailed(map->Add(keyCopy.Get(), textCopy.Get()));
    }
    return map;
}

kit::ComPtr<IZRStringList> BuildGuidTextList(const CZRPBGuidSet &interfaces)
{
    auto builder = CreateBuilder<IZRStringListBuilder>(CLSID_ZRStringList, IID_IZRStringListBuilder);
    for (const GUID &iid : interfaces) {
        kit::TaskMemory<OLECHAR> text;
        ThrowIfFailed(StringFromCLSID(iid, &text));
        const kit::BString copy(static_cast<const OLECHAR *>(text.Get()));
        ThrowIfFailed(builder->Add(copy.Get()));
    }
    kit::ComPtr<IZRStringList> list;
    ThrowIfFailed(builder->GetList(&list));
    return list;
}
