// The goals of change notification, measured with two processes (posix, and win32 under Wine):
//   change_probe latency FOLDER N   a child process commits N changes to FOLDER's catalogue,
//                                   one every 100 ms; this process waits for each with
//                                   WaitForChange. Prints p50, p99 and the largest latency from
//                                   the start and from the return of each Commit to the end of
//                                   the wait (negative: seen before Commit returned).
//   change_probe events FOLDER N    the same, a sink advised on the catalogue object hearing
//                                   of each change through Changed.
//   change_probe looking FOLDER N   as latency, with a watcher that gets no change notification
//                                   and looks at the stamp itself; one change every 700 ms.
//   change_probe tool CATALOGUE N ZRPB   as latency, the child running "ZRPB register ..." once
//                                   per change against CATALOGUE (the catalogue of the module
//                                   the tool uses); latency from the new file's last write
//                                   time (before the commit's flushes and rename) and from the
//                                   tool's exit (after its Commit returned): the latency from
//                                   Commit's return lies between the two.
//   change_probe idle FOLDER S      one WaitForChange of S seconds while nothing changes; prints
//                                   the CPU time this process used meanwhile (every thread).
//   change_probe commit CATALOGUE N TIMES MS   the child: N commits, MS apart, the clock before
//                                   and after each in TIMES.
// Clocks are the steady clock, which both platforms keep system-wide (CLOCK_MONOTONIC, the
// performance counter), so the two processes' readings compare; against a file's write time,
// the system clock.
#include "kit/bstr.h"
#include "kit/com_ptr.h"
#include "kit/handles.h"
#include "registration/catalogue_service.h"
#include "registration/registration_service.h"
#include "store/folder_watch.h"
#include "store/registry_location.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;

long long Now() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count(); }

[[noreturn]] void Fail(const char *what, HRESULT hr)
{
    std::fprintf(stderr, "change_probe: %s failed: 0x%08lX\n", what, static_cast<unsigned long>(hr));
    std::exit(1);
}

void Require(HRESULT hr, const char *what)
{
    if (FAILED(hr)) Fail(what, hr);
}

kit::WString Wide(const std::string &text) { return kit::WString(text.begin(), text.end()); }

template <class Class, class Interface>
kit::ComPtr<Interface> New()
{
    CComObject<Class> *object = nullptr;
    Require(CComObject<Class>::CreateInstance(&object), "creating an object");
    return kit::ComPtr<Interface>(object);
}

const GUID kCategory = {0xC4A9E001, 0x7777, 0x4888, {0x99, 0x99, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}};
const GUID kPlugin = {0xC4A9E002, 0x7777, 0x4888, {0x99, 0x99, 0xAA, 0xAA, 0xBB, 0xBB, 0xCC, 0xCC}};

int Commit(const std::string &catalogue, int changes, const std::string &timesPath, int intervalMs)
{
    SetRegistryPathForTesting(Wide(catalogue));
    const kit::ComPtr<IZRPBRegistration> service = New<CZRPBRegistration, IZRPBRegistration>();
    std::ofstream times(timesPath);
    for (int i = 0; i < changes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(intervalMs));
        kit::ComPtr<IZRPBPluginRegistration> registration;
        const long long before = Now();
        Require(service->CreatePluginRegistration(kPlugin, kCategory, &registration), "CreatePluginRegistration");
        const kit::BString version(Wide("1." + std::to_string(i)));
        Require(registration->SetVersion(version.Get()), "SetVersion");
        Require(registration->Commit(), "Commit");
        times << before << " " << Now() << "\n";
    }
    return 0;
}

std::string Self;

// The child, started in a thread of this process; its clock readings once it has ended.
class Committer {
public:
    Committer(const std::string &catalogue, int changes, int intervalMs = 100) : m_times(catalogue + ".times")
    {
        // The program's path unquoted: a command line that begins with a quote loses its first
        // and last quotes in the Windows command processor.
        const std::string command = Self + " commit \"" + catalogue + "\" " + std::to_string(changes) + " \"" +
                                    m_times + "\" " + std::to_string(intervalMs);
        m_thread = std::thread([command, this] { m_status = std::system(command.c_str()); });
    }
    // The clock before each Commit began, and after it returned.
    std::vector<long long> Finish(std::vector<long long> &returned)
    {
        m_thread.join();
        if (m_status != 0) Fail("the committing process", E_FAIL);
        std::vector<long long> times;
        std::ifstream in(m_times);
        for (long long began, ended; in >> began >> ended;) {
            times.push_back(began);
            returned.push_back(ended);
        }
        return times;
    }

private:
    std::string m_times;
    std::thread m_thread;
    int m_status = -1;
};

void Report(const char *what, const std::vector<long long> &commits, const std::vector<long long> &seen)
{
    if (commits.size() != seen.size()) {
        std::printf("%s: %zu commits, %zu seen\n", what, commits.size(), seen.size());
        std::exit(1);
    }
    std::vector<double> latencies;
    for (size_t i = 0; i < commits.size(); ++i) latencies.push_back((seen[i] - commits[i]) / 1000.0);
    std::sort(latencies.begin(), latencies.end());
    auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, static_cast<size_t>(q * latencies.size()))]; };
    std::printf("%s over %zu changes: p50 %.1f ms, p99 %.1f ms, max %.1f ms\n", what, latencies.size(), at(0.5),
                at(0.99), latencies.back());
}

// Waits for changes one after the other; the clock (steady, or system) at the end of each.
template <class Clock_>
std::vector<long long> SeenChanges(int changes)
{
    const kit::ComPtr<IZRPBCatalogue> catalogue = New<CZRPBCatalogue, IZRPBCatalogue>();
    kit::BString stamp;
    Require(catalogue->GetChangeStamp(&stamp), "GetChangeStamp");
    std::vector<long long> seen;
    for (int i = 0; i < changes; ++i) {
        VARIANT_BOOL changed = VARIANT_FALSE;
        Require(catalogue->WaitForChange(stamp.Get(), 10000, &changed), "WaitForChange");
        if (!changed) break;
        seen.push_back(std::chrono::duration_cast<std::chrono::microseconds>(Clock_::now().time_since_epoch()).count());
        Require(catalogue->GetChangeStamp(&stamp), "GetChangeStamp");
    }
    return seen;
}

int Latency(const std::string &catalogue, int changes, int intervalMs, const char *what)
{
    Committer committer(catalogue, changes, intervalMs);
    const std::vector<long long> seen = SeenChanges<Clock>(changes);
    std::vector<long long> returned;
    const std::vector<long long> began = committer.Finish(returned);
    Report((std::string(what) + ", from Commit's start").c_str(), began, seen);
    Report((std::string(what) + ", from Commit's return").c_str(), returned, seen);
    return 0;
}

// The file's last write time on the system clock, in microseconds since 1970.
long long WrittenAt(const std::string &catalogue)
{
    const kit::KernelHandle file(CreateFileW(Wide(catalogue).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!file || !GetFileInformationByHandle(file.Get(), &info)) Fail("reading the catalogue's write time", E_FAIL);
    const ULONGLONG since1601 =
        (static_cast<ULONGLONG>(info.ftLastWriteTime.dwHighDateTime) << 32) | info.ftLastWriteTime.dwLowDateTime;
    return static_cast<long long>(since1601 / 10) - 11644473600LL * 1000000;
}

#ifdef _WIN32
constexpr const char *kQuiet = " >NUL";
#else
constexpr const char *kQuiet = " >/dev/null";
#endif

int ToolLatency(const std::string &catalogue, int changes, const std::string &tool)
{
    std::vector<long long> written, exited, seen;
    std::thread waiter([&] { seen = SeenChanges<std::chrono::system_clock>(changes); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (int i = 0; i < changes; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string command = tool + " register {C4A9E002-7777-4888-9999-AAAABBBBCCCC} "
                                           "{C4A9E001-7777-4888-9999-AAAABBBBCCCC} --version 2." + std::to_string(i) + kQuiet;
        if (std::system(command.c_str()) != 0) Fail("zrpb register", E_FAIL);
        exited.push_back(
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count());
        written.push_back(WrittenAt(catalogue));
    }
    waiter.join();
    // The tool's Commit returns between the two: after the file's last write (its flushes and
    // rename follow), before the process has ended.
    Report("WaitForChange, zrpb register writing, from the file's last write", written, seen);
    Report("WaitForChange, zrpb register writing, from the tool's exit", exited, seen);
    return 0;
}

class Sink : public DZRPBCatalogueEvents {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **out) override
    {
        *out = nullptr;
        if (!IsEqualGUID(iid, IID_IUnknown) && !IsEqualGUID(iid, IID_IDispatch) && !IsEqualGUID(iid, DIID_DZRPBCatalogueEvents))
            return E_NOINTERFACE;
        *out = this;
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetTypeInfoCount)(UINT *count) override
    {
        *count = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        std::lock_guard<std::mutex> guard(lock);
        seen.push_back(Now());
        return S_OK;
    }

    std::mutex lock;
    std::vector<long long> seen;
};

int Events(const std::string &catalogue, int changes)
{
    const kit::ComPtr<IZRPBCatalogue> catalogue_ = New<CZRPBCatalogue, IZRPBCatalogue>();
    kit::ComPtr<IConnectionPointContainer> container;
    Require(catalogue_->QueryInterface(IID_IConnectionPointContainer, container.AsOut()), "IConnectionPointContainer");
    kit::ComPtr<IConnectionPoint> point;
    Require(container->FindConnectionPoint(DIID_DZRPBCatalogueEvents, &point), "FindConnectionPoint");
    Sink sink;
    DWORD cookie = 0;
    Require(point->Advise(static_cast<DZRPBCatalogueEvents *>(&sink), &cookie), "Advise");
    Committer committer(catalogue, changes);
    std::vector<long long> returned;
    const std::vector<long long> commits = committer.Finish(returned);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Require(point->Unadvise(cookie), "Unadvise");
    std::lock_guard<std::mutex> guard(sink.lock);
    Report("Changed, from Commit's start", commits, sink.seen);
    Report("Changed, from Commit's return", returned, sink.seen);
    return 0;
}

double CpuSeconds()
{
#ifdef _WIN32
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return ((static_cast<ULONGLONG>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
#endif
}

int Idle(int seconds)
{
    const kit::ComPtr<IZRPBCatalogue> catalogue = New<CZRPBCatalogue, IZRPBCatalogue>();
    kit::BString stamp;
    Require(catalogue->GetChangeStamp(&stamp), "GetChangeStamp");
    const double before = CpuSeconds();
    const long long start = Now();
    VARIANT_BOOL changed = VARIANT_TRUE;
    Require(catalogue->WaitForChange(stamp.Get(), seconds * 1000, &changed), "WaitForChange");
    const double used = CpuSeconds() - before;
    std::printf("idle wait of %.1f s (%s): %.3f ms of CPU time in this process\n", (Now() - start) / 1e6,
                changed ? "ended by a change" : "timed out", used * 1000);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    Self = argv[0];
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "commit" && argc == 6) return Commit(argv[2], std::atoi(argv[3]), argv[4], std::atoi(argv[5]));
    const kit::Apartment apartment = kit::EnterApartment(COINIT_MULTITHREADED);
    if (mode == "tool" && argc == 5) {
        SetRegistryPathForTesting(Wide(argv[2]));
        return ToolLatency(argv[2], std::atoi(argv[3]), argv[4]);
    }
    if (argc != 4 || (mode != "latency" && mode != "events" && mode != "looking" && mode != "idle")) {
        std::fprintf(stderr, "usage: change_probe latency|events|looking FOLDER CHANGES | idle FOLDER SECONDS | "
                             "tool CATALOGUE CHANGES ZRPB\n");
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::filesystem::create_directories(folder);
    const std::string catalogue = (folder / "ZRPluginBase.cfg").string();
    SetRegistryPathForTesting(Wide(catalogue));
    if (mode == "latency") return Latency(catalogue, std::atoi(argv[3]), 100, "WaitForChange");
    if (mode == "looking") {
        watch::RefuseChangeNotificationsForTesting(true);
        return Latency(catalogue, std::atoi(argv[3]), 700, "WaitForChange, looking without notifications");
    }
    if (mode == "events") return Events(catalogue, std::atoi(argv[3]));
    return Idle(std::atoi(argv[3]));
}
