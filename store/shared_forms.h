// CSharedForms: what readers derive from one published version of the catalogue (a decoded
// category, say), made once and shared by every reader of that version. The version never
// changes, so neither does anything derived from it; a commit publishes a new version with
// forms of its own.
//
// Lookups of forms already made take the lock shared, so readers never wait on each other.
// Two readers that ask for a missing form at the same moment may both make it; the first
// one stored is the one both get.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

class CSharedForms {
public:
    // The form stored under key, or make()'s result (a std::shared_ptr<const T>), stored.
    // key names the form's type as well: one key holds one type.
    template <class T, class Make>
    std::shared_ptr<const T> Get(const std::string &key, Make &&make)
    {
        {
            std::shared_lock<std::shared_mutex> lock(m_lock);
            auto found = m_forms.find(key);
            if (found != m_forms.end()) return std::static_pointer_cast<const T>(found->second);
        }
        std::shared_ptr<const T> made = make();
        std::unique_lock<std::shared_mutex> lock(m_lock);
        auto stored = m_forms.emplace(key, std::move(made)).first;
        return std::static_pointer_cast<const T>(stored->second);
    }

    // Forgets every form, for a version that is about to change because nobody reads it.
    void Clear()
    {
        std::unique_lock<std::shared_mutex> lock(m_lock);
        m_forms.clear();
    }

private:
    std::shared_mutex m_lock;
    std::unordered_map<std::string, std::shared_ptr<const void>> m_forms;
};
