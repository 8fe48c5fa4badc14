// A file-size limit on the tool's process: the catalogue write that exceeds it is reported and
// the tool exits 1, instead of dying silently of SIGXFSZ.
#include "tool_workspace.h"

#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/resource.h>

namespace e2e {
namespace {

using ::testing::HasSubstr;

using FileSizeLimitTest = ToolTest;

// Lowers this process's soft file-size limit for the scope; children inherit it.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        const rlimit lowered{bytes, m_saved.rlim_max};
        m_set = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }
    bool IsSet() const { return m_set; }

private:
    rlimit m_saved{};
    bool m_set = false;
};

TEST_F(FileSizeLimitTest, AWriteBeyondTheLimitIsReportedAndTheOldFileStays)
{
    RegisterServers();
    const std::string plugin = "{0A1B2C3D-0000-4000-8000-000000000001}";
    const std::string category = "{0A1B2C3D-0000-4000-8000-0000000000CA}";
    Succeed({"register", plugin, category, "--company", "Small"});
    const std::string before = [&] {
        std::ifstream in(Catalogue(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    ASSERT_LT(before.size(), 4096u);

    // The tool must not rely on an ignored signal it inherits.
    std::signal(SIGXFSZ, SIG_DFL);
    ToolRun run;
    {
        const FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        run = Run({"register", plugin, category, "--company", std::string(8192, 'x')});
    }
    EXPECT_EQ(run.status, 1) << run;
    EXPECT_THAT(run.err, HasSubstr("The file size exceeds the limit allowed and cannot be saved."));
    std::ifstream in(Catalogue(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
}

} // namespace
} // namespace e2e
