#include "kit/text_conversion.h"

#include <climits>

namespace kit {

namespace {

// The system counts in int.
int CountOf(size_t length)
{
    if (length > INT_MAX) AtlThrow(E_INVALIDARG);
    return static_cast<int>(length);
}

template <class Result, class From>
Result Converted(const From *text, size_t length, UINT codePage)
{
    Result result;
    if (length == 0) return result;
    ConvertText<typename Result::value_type>(text, CountOf(length), codePage, OnConversionFailure::Raise,
                                             [&result](int units) {
                                                 result.resize(static_cast<size_t>(units));
                                                 return result.data();
                                             });
    return result;
}

} // namespace

std::string ToMultiByte(const WCHAR *text, size_t length, UINT codePage)
{
    return Converted<std::string>(text, length, codePage);
}

WString FromMultiByte(const char *text, size_t length, UINT codePage)
{
    return Converted<WString>(text, length, codePage);
}

} // namespace kit
