// The work of the stress tests' processes and threads, through the registration service as
// a plugin module or a host uses it.
#pragma once

#include "catalogue_view.h"

#include <cstdint>
#include <functional>
#include <string>

namespace service_harness {

// The crash test's writers and the churn writers each use a category of their own.
extern const GUID CrashCategory;
extern const GUID ChurnCategory;
extern const GUID LoadCategory;

// The description of entry n of a writer: its product text names both, so that a read
// can tell an entry's content from any other's.
std::string ProductText(uint32_t writer, uint64_t n);

// Opens, fills and commits one description; the HRESULT of the first step that failed.
HRESULT CommitDescription(IZRPBRegistration *service, const GUID &category, uint32_t writer, uint64_t n);

// Commits entries 0..count-1 (count 0: without end) of writer in the crash category, calling
// report(n) after each Commit returned S_OK. False when a step failed (reported on stderr).
bool CommitAndReport(uint32_t writer, uint64_t count, const std::function<void(uint64_t)> &report);

// The churn of one process: threads writers numbered (process << 8 | thread), each
// committing 0..commits-1 and removing s-2 after commit s. Empty when every call succeeded.
std::string ChurnInThreads(uint32_t process, int threads, uint64_t commits);

// The load of one process: threads writers numbered (process << 8 | thread), each committing
// 0..commits-1 in the load category and going on after a failure, which is reported through
// failed(writer, n, hr) (called under a lock). Nothing is removed, so the file grows.
void LoadInThreads(uint32_t process, int threads, uint64_t commits,
                   const std::function<void(uint32_t, uint64_t, HRESULT)> &failed);

// The plugins of the churn category as the service lists them, as numbered ids; sets text
// to what failed.
std::map<uint32_t, std::vector<uint64_t>> ListedChurnIds(IZRPBRegistration *service, std::string &failure);

// Readers of the file pause between reads. On win32 a file that is open cannot be renamed
// over, so a reader in a tight loop in every process would keep the writers' renames failing
// (they retry for about 300 ms): a load no host puts on the file.
void PauseBetweenReads();

// Reads the file afresh for the given time, or until a file named like the catalogue with
// ".stop" appended exists, and checks every state; empty when each one parsed and kept to
// the churn pattern.
std::string ReadChurnUntil(const std::string &catalogue, int milliseconds);

} // namespace service_harness
