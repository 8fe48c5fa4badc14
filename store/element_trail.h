// CElementTrail: how the handles on one opening (xml_document.h) find their elements again
// after the opening copied the tree they were made on. Every copy is a generation; a handle
// remembers the generation of its elements and follows them through the copies made since,
// however each copy changed afterwards.
#pragma once

#include <tinyxml.h>

#include <unordered_map>
#include <vector>

class CElementTrail {
public:
    unsigned Generation() const noexcept { return static_cast<unsigned>(m_copies.size()); }

    // A copy of from into to, which match node for node right now. withHandles: whether any
    // handle was made on from; without one there is nothing to follow.
    void RecordCopy(const TiXmlNode &from, TiXmlNode &to, bool withHandles)
    {
        std::unordered_map<const TiXmlElement *, TiXmlElement *> copies;
        if (withHandles) {
            std::vector<std::pair<const TiXmlNode *, TiXmlNode *>> pending{{&from, &to}};
            while (!pending.empty()) {
                auto [original, copy] = pending.back();
                pending.pop_back();
                const TiXmlNode *child = original->FirstChild();
                TiXmlNode *copied = copy->FirstChild();
                for (; child && copied; child = child->NextSibling(), copied = copied->NextSibling()) {
                    if (const TiXmlElement *element = child->ToElement()) copies.emplace(element, copied->ToElement());
                    pending.emplace_back(child, copied);
                }
            }
        }
        m_copies.push_back(std::move(copies));
    }

    // The element of the latest tree that stands where element stood in the tree of
    // generation; null for one that was not copied.
    TiXmlElement *Follow(const TiXmlElement *element, unsigned generation) const
    {
        TiXmlElement *now = const_cast<TiXmlElement *>(element);
        for (unsigned g = generation; now && g < Generation(); ++g) {
            auto found = m_copies[g].find(now);
            now = found != m_copies[g].end() ? found->second : nullptr;
        }
        return now;
    }

private:
    // m_copies[g] leads from the tree of generation g to that of g + 1.
    std::vector<std::unordered_map<const TiXmlElement *, TiXmlElement *>> m_copies;
};
