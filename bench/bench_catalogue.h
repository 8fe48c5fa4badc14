// The benchmarks' world: scratch catalogues of a given number of plugins in one category,
// built once per size through the registration service and copied into a fresh folder for
// each benchmark that needs one, so that the timed loops never pay for building them.
#pragma once

#include "kit/com_ptr.h"
#include "kit/platform.h"

#include <ZRPluginBase.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

namespace zrpbbench {

// The category every scratch plugin is registered in, and the plugins' identifiers.
extern const GUID BenchCategory;
GUID BenchPlugin(unsigned n);

kit::ComPtr<IZRPBRegistration> NewService();

// EnumeratePlugins of the bench category and a walk of the enumerator to its end, visit
// called with each item; the number of items walked.
size_t WalkBenchCategory(IZRPBRegistration *service, const std::function<void(IZRPBPluginInfo *)> &visit);

kit::WString WidePath(const std::filesystem::path &path);

// A copy of the catalogue of plugins plugins, in a folder of its own, which the store now
// uses as its catalogue with an empty cache. Plugin n (0 <= n < plugins) carries the sort
// order plugins - n, so every plugin registered later sorts before the earlier ones.
class ScratchCatalogue {
public:
    ScratchCatalogue(const char *purpose, size_t plugins);
    ScratchCatalogue(const ScratchCatalogue &) = delete;
    ScratchCatalogue &operator=(const ScratchCatalogue &) = delete;
    ~ScratchCatalogue();

    const std::filesystem::path &Path() const noexcept { return m_path; }
    kit::WString WidePath() const { return zrpbbench::WidePath(m_path); }
    // The bytes it started with.
    const std::string &Bytes() const noexcept { return m_bytes; }

private:
    std::filesystem::path m_folder;
    std::filesystem::path m_path;
    std::string m_bytes;
};

void WriteFile(const std::filesystem::path &path, const std::string &bytes);

// Removes every scratch folder of this run.
void RemoveScratchFolders() noexcept;

} // namespace zrpbbench
