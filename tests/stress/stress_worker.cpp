// The other processes of the stress tests:
//   stress_worker commit <catalogue> <writer> <count>
//       commits descriptions 0, 1, ... (count 0: until killed) of writer <writer> in the
//       crash category and reports each on standard output ("<n>\n", flushed) once its
//       Commit has returned S_OK, before it starts the next.
//   stress_worker churn <catalogue> <process> <threads> <commits>
//       each thread commits 0..commits-1 in the churn category and removes s-2 after commit s.
//   stress_worker load <catalogue> <process> <threads> <commits>
//       each thread commits 0..commits-1 in the load category with the default wait limit,
//       reports each failed commit ("failed <writer> <n> <hr>") and ends with the longest
//       single wait for the writer lock in this process ("longest wait <ms>").
//   stress_worker read <catalogue> <milliseconds>
//       reads the file afresh in a loop and checks every state it sees against the churn
//       pattern; reports what broke it on standard error.
// Exits 0 when everything succeeded.
#include "stress_scenarios.h"

#include "store/registry_location.h"
#include "store/writer_lock.h"

#include "kit/text_conversion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace service_harness;

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: stress_worker commit|churn|read <catalogue> ...\n");
        return 64;
    }
    const std::string mode = argv[1];
    const std::string catalogue = argv[2];
    SetRegistryPathForTesting(kit::FromUtf8(catalogue));
    const InProcessService process;
    if (FAILED(process.Result())) {
        std::fprintf(stderr, "stress_worker: the service did not start: 0x%08lX\n",
                     static_cast<unsigned long>(static_cast<uint32_t>(process.Result())));
        return 2;
    }
    if (mode == "commit" && argc == 5) {
        const uint32_t writer = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const uint64_t count = std::strtoull(argv[4], nullptr, 10);
        return CommitAndReport(writer, count, [](uint64_t n) {
                   std::printf("%llu\n", static_cast<unsigned long long>(n));
                   std::fflush(stdout);
               })
                   ? 0
                   : 3;
    }
    if (mode == "churn" && argc == 6) {
        const uint32_t processNumber = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        const int threads = std::atoi(argv[4]);
        const uint64_t commits = std::strtoull(argv[5], nullptr, 10);
        const std::string failure = ChurnInThreads(processNumber, threads, commits);
        if (failure.empty()) return 0;
        std::fprintf(stderr, "stress_worker churn: %s\n", failure.c_str());
        return 3;
    }
    if (mode == "load" && argc == 6) {
        const uint32_t processNumber = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10));
        LoadInThreads(processNumber, std::atoi(argv[4]), std::strtoull(argv[5], nullptr, 10),
                      [](uint32_t writer, uint64_t n, HRESULT hr) {
                          std::printf("failed %lu %llu 0x%08lX\n", static_cast<unsigned long>(writer),
                                      static_cast<unsigned long long>(n),
                                      static_cast<unsigned long>(static_cast<uint32_t>(hr)));
                      });
        std::printf("longest wait %lu\n", static_cast<unsigned long>(CCatalogueWriterLock::LongestWaitForTesting()));
        std::fflush(stdout);
        return 0;
    }
    if (mode == "read" && argc == 4) {
        const std::string failure = ReadChurnUntil(catalogue, std::atoi(argv[3]));
        if (failure.empty()) return 0;
        std::fprintf(stderr, "stress_worker read: %s\n", failure.c_str());
        return 3;
    }
    std::fprintf(stderr, "stress_worker: unknown mode or arguments\n");
    return 64;
}
