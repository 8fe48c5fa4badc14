// The interfaces of a description: a set of GUIDs in the order of their fields read as
// unsigned numbers (Data1, Data2, Data3, then the bytes of Data4), which is the order in which
// a commit lists them in the catalogue.
#pragma once

#include "kit/platform.h"

#include <cstring>
#include <set>
#include <tuple>

struct GuidLess {
    bool operator()(const GUID &left, const GUID &right) const noexcept
    {
        const auto l = std::make_tuple(static_cast<unsigned long>(left.Data1), left.Data2, left.Data3);
        const auto r = std::make_tuple(static_cast<unsigned long>(right.Data1), right.Data2, right.Data3);
        if (l != r) return l < r;
        // memcmp compares as unsigned char, as the bytes are meant.
        return std::memcmp(left.Data4, right.Data4, sizeof left.Data4) < 0;
    }
};

using CZRPBGuidSet = std::set<GUID, GuidLess>;
