#include "stress_scenarios.h"

#include "kit/bstr.h"
#include "kit/text_conversion.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace service_harness {

const GUID CrashCategory = NumberedGuid(0xC0A5C0A5, 1);
const GUID ChurnCategory = NumberedGuid(0xC0A5C0A5, 2);
const GUID LoadCategory = NumberedGuid(0xC0A5C0A5, 3);

void PauseBetweenReads() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

std::string ProductText(uint32_t writer, uint64_t n)
{
    return "writer " + std::to_string(writer) + " entry " + std::to_string(n);
}

HRESULT CommitDescription(IZRPBRegistration *service, const GUID &category, uint32_t writer, uint64_t n)
{
    kit::ComPtr<IZRPBPluginRegistration> registration;
    const GUID plugin = NumberedGuid(writer, n);
    HRESULT hr = service->CreatePluginRegistration(plugin, category, &registration);
    if (FAILED(hr)) return hr;
    const kit::BString product(kit::FromUtf8(ProductText(writer, n)));
    const kit::BString key(OLESTR("EN"));
    if (FAILED(hr = registration->SetProduct(product.Get()))) return hr;
    if (FAILED(hr = registration->SetVisibleName(key.Get(), product.Get()))) return hr;
    return registration->Commit();
}

bool CommitAndReport(uint32_t writer, uint64_t count, const std::function<void(uint64_t)> &report)
{
    HRESULT hr;
    const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
    if (FAILED(hr)) {
        std::fprintf(stderr, "no service: 0x%08lX\n", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
        return false;
    }
    for (uint64_t n = 0; count == 0 || n < count; ++n) {
        if (FAILED(hr = CommitDescription(service.Get(), CrashCategory, writer, n))) {
            std::fprintf(stderr, "writer %lu: commit %llu failed: 0x%08lX\n", static_cast<unsigned long>(writer),
                         static_cast<unsigned long long>(n), static_cast<unsigned long>(static_cast<uint32_t>(hr)));
            return false;
        }
        report(n);
    }
    return true;
}

std::string ChurnInThreads(uint32_t process, int threads, uint64_t commits)
{
    std::mutex mutex;
    std::string failure;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            auto fail = [&](const std::string &what, HRESULT hr) {
                char code[16];
                std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
                const std::lock_guard<std::mutex> lock(mutex);
                if (failure.empty()) failure = what + ": " + code;
            };
            HRESULT hr;
            const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
            if (FAILED(hr)) return fail("no service", hr);
            const uint32_t writer = process << 8 | static_cast<uint32_t>(t);
            for (uint64_t s = 0; s < commits; ++s) {
                if (FAILED(hr = CommitDescription(service.Get(), ChurnCategory, writer, s)))
                    return fail("commit " + ProductText(writer, s), hr);
                if (s < 2) continue;
                hr = service->RemovePluginRegistration(NumberedGuid(writer, s - 2), ChurnCategory);
                if (hr != S_OK) return fail("remove " + ProductText(writer, s - 2), hr);
            }
        });
    }
    for (std::thread &thread : running) thread.join();
    return failure;
}

void LoadInThreads(uint32_t process, int threads, uint64_t commits,
                   const std::function<void(uint32_t, uint64_t, HRESULT)> &failed)
{
    std::mutex mutex;
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            const uint32_t writer = process << 8 | static_cast<uint32_t>(t);
            HRESULT hr;
            const kit::ComPtr<IZRPBRegistration> service = NewService(hr);
            for (uint64_t n = 0; n < commits; ++n) {
                if (service) hr = CommitDescription(service.Get(), LoadCategory, writer, n);
                if (FAILED(hr)) {
                    const std::lock_guard<std::mutex> lock(mutex);
                    failed(writer, n, hr);
                }
            }
        });
    }
    for (std::thread &thread : running) thread.join();
}

std::map<uint32_t, std::vector<uint64_t>> ListedChurnIds(IZRPBRegistration *service, std::string &failure)
{
    std::vector<PluginEntry> plugins;
    kit::ComPtr<IZRPBPluginInfoEnumerator> enumerator;
    HRESULT hr = service->EnumeratePlugins(ChurnCategory, &enumerator);
    if (FAILED(hr)) {
        failure = "EnumeratePlugins failed";
        return {};
    }
    for (;;) {
        VARIANT_BOOL more = VARIANT_FALSE;
        if (FAILED(enumerator->MoveNext(&more))) {
            failure = "MoveNext failed";
            return {};
        }
        if (more != VARIANT_TRUE) break;
        kit::ComPtr<IZRPBPluginInfo> info;
        GUID plugin{};
        if (FAILED(enumerator->GetCurrent(&info)) || FAILED(info->GetPluginClsid(&plugin))) {
            failure = "GetCurrent or GetPluginClsid failed";
            return {};
        }
        plugins.push_back({GuidText(plugin), {}});
    }
    return NumberedIds(plugins);
}

std::string ReadChurnUntil(const std::string &catalogue, int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    unsigned long reads = 0;
    const std::filesystem::path stop = std::filesystem::path(catalogue + ".stop");
    while (std::chrono::steady_clock::now() < end && !std::filesystem::exists(stop)) {
        const std::string bytes = CatalogueFileBytes(catalogue);
        if (bytes.empty()) continue;
        const std::optional<std::vector<PluginEntry>> plugins = CategoryPlugins(bytes, ChurnCategory);
        if (!plugins) return "a torn read after " + std::to_string(reads) + " reads";
        if (std::string violation = ChurnViolation(NumberedIds(*plugins)); !violation.empty()) return violation;
        ++reads;
        PauseBetweenReads();
    }
    return {};
}

} // namespace service_harness
