// CSharedForms: what readers derive from one published version of the catalogue (a decoded
// category, an index of a long key list), made once and shared by every reader of that
// version. The version never changes, so neither does anything derived from it; a commit
// publishes a new version with forms of its own.
//
// A form is found by what it was made from, an element of the version's tree, and by its type:
// one element may have one form of each type.
//
// Lookups of forms already made take the lock shared, so readers never wait on each other.
// Two readers that ask for a missing form at the same moment may both make it; the first
// one stored is the one both get.
#pragma once

#include <boost/shared_ptr.hpp>

#include <functional>
#include <iterator>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

class TiXmlElement;

class CSharedForms {
public:
    // The form of type T made from element, or make()'s result (a boost::shared_ptr<const T>),
    // stored.
    template <class T, class Make>
    boost::shared_ptr<const T> Get(const TiXmlElement *element, Make &&make)
    {
        const FormKey key{element, typeid(T)};
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            auto found = m_forms.find(key);
            if (found != m_forms.end()) return boost::static_pointer_cast<const T>(found->second);
        }
        boost::shared_ptr<const T> made = make();
        std::unique_lock<std::shared_mutex> lock(m_lock);
        auto stored = m_forms.emplace(key, std::move(made)).first;
        return boost::static_pointer_cast<const T>(stored->second);
    }

    // Forgets every form, for a version that is about to change because nobody reads it.
    void Clear()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_forms.clear();
    }

    // For a version that changes in place because nobody reads it, whose changer keeps the
    // forms of type keep true as it changes the tree: every other form is forgotten.
    void ForgetAllBut(std::type_index keep)
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        for (auto form = m_forms.begin(); form != m_forms.end();)
            form = form->first.type == keep ? std::next(form) : m_forms.erase(form);
    }

    // The form of type T made from element, for the one changer of an unread version to change
    // along with the tree; null when none was made.
    template <class T>
    T *MadeForChange(const TiXmlElement *element)
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        auto found = m_forms.find(FormKey{element, typeid(T)});
        return found == m_forms.end() ? nullptr : const_cast<T *>(static_cast<const T *>(found->second.get()));
    }

    // Forgets the forms made from element, which an unread version's changer removes.
    void Forget(const TiXmlElement *element)
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        for (auto form = m_forms.begin(); form != m_forms.end();)
            form = form->first.element == element ? m_forms.erase(form) : std::next(form);
    }

private:
    struct FormKey {
        const TiXmlElement *element;
        std::type_index type;
        bool operator==(const FormKey &other) const noexcept { return element == other.element && type == other.type; }
    };
    struct FormKeyHash {
        size_t operator()(const FormKey &key) const noexcept
        {
            return std::hash<const void *>()(key.element) * 31 + key.type.hash_code();
        }
    };

    std::shared_mutex m_lock;
    std::unordered_map<FormKey, boost::shared_ptr<const void>, FormKeyHash> m_forms;
};
