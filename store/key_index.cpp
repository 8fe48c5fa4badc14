#include "store/key_index.h"

#include "store/catalogue_layout.h"

#include <boost/make_shared.hpp>
#include <tinyxml.h>

namespace {

constexpr const char *kKeys = layout::kKeysElement;
constexpr const char *kKey = layout::kKeyElement;
constexpr const char *kId = layout::kIdAttribute;

// A missing attribute reads as the empty text.
const char *AttributeText(const TiXmlElement *element, const char *name)
{
    const char *text = element->Attribute(name);
    return text ? text : "";
}

// Lists longer than this are looked up through an index when they belong to a version: the
// readers of a catalogue of many categories or plugins would otherwise search it through
// once per lookup.
constexpr int kKeysScannedBeforeIndex = 32;

boost::shared_ptr<const KeyIndex> IndexOf(CSharedForms &forms, TiXmlElement *keys)
{
    return forms.Get<KeyIndex>(keys, [keys] {
        auto index = boost::make_shared<KeyIndex>();
        for (TiXmlElement *key = keys->FirstChildElement(kKey); key; key = key->NextSiblingElement(kKey))
            index->emplace(AttributeText(key, kId), key);
        return boost::shared_ptr<const KeyIndex>(std::move(index));
    });
}

} // namespace

std::type_index KeyIndexType() noexcept { return typeid(KeyIndex); }

TiXmlElement *FindKeyElement(TiXmlElement *keys, std::string_view name, CSharedForms *forms)
{
    int scanned = 0;
    for (TiXmlElement *key = keys->FirstChildElement(kKey); key; key = key->NextSiblingElement(kKey)) {
        if (name == AttributeText(key, kId)) return key;
        if (forms && ++scanned == kKeysScannedBeforeIndex) {
            const boost::shared_ptr<const KeyIndex> index = IndexOf(*forms, keys);
            auto found = index->find(name);
            return found != index->end() ? found->second : nullptr;
        }
    }
    return nullptr;
}

KeyIndex *IndexToChange(CSharedForms *forms, TiXmlElement *keys)
{
    return forms ? forms->MadeForChange<KeyIndex>(keys) : nullptr;
}

void ForgetFormsWithin(CSharedForms *forms, const TiXmlElement *key)
{
    if (!forms) return;
    for (const TiXmlElement *child = key->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child->ValueStr() == kKeys) forms->Forget(child);
        ForgetFormsWithin(forms, child);
    }
}

