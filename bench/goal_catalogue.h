// The catalogue of the read and commit goals: N plugins of one category, each with four
// texts, two visible names, two descriptions, two properties ("SortOrder" among them) and two
// interfaces, or C categories of one plugin each. Written through the store in one save, so
// that building 10,000 plugins does not take 10,000 commits.
#pragma once

#include <ZRPluginBase.h>

#include <cstddef>
#include <filesystem>

namespace zrpbbench {

// EnumeratePlugins of the bench category, then every item's four texts and sort order, all
// released again; the number of items walked.
size_t EnumerateAndRead(IZRPBRegistration *service);

// Writes the catalogue of plugins plugins in each of categories categories to path.
void WriteGoalCatalogue(const std::filesystem::path &path, size_t plugins, size_t categories = 1);

// The goal catalogue of plugins plugins in one category, one file per size for the whole run,
// made the first time it is asked for.
const std::filesystem::path &GoalFile(size_t plugins);
// Makes the store use it, with an empty cache.
void UseGoalFile(size_t plugins);

} // namespace zrpbbench
