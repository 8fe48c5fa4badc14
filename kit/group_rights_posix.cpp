#include "kit/group_rights.h"

#include "kit/text_conversion.h"

#include <sys/stat.h>

namespace kit {

bool GroupGrantsMoreThanEveryone(const WString &path) noexcept
{
    struct stat info {};
    try {
        if (stat(ToUtf8(path).c_str(), &info) != 0) return true;
    } catch (...) {
        return true; // not known: as if it did, so that nobody is shut out unseen
    }
    const mode_t group = (info.st_mode >> 3) & 7, others = info.st_mode & 7;
    return (group & ~others) != 0;
}

} // namespace kit
