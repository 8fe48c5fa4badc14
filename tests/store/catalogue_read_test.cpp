// Reading the catalogue against bytes the reader already holds: an unchanged file gives those
// very bytes back, anything else gives exactly what the file holds now.
#include "store_test_support.h"

#include "store/catalogue_file.h"

#include <boost/make_shared.hpp>

#include <memory>

namespace storetest {
namespace {

// Longer than one read chunk, so that a difference can lie in a later chunk.
std::string Long(size_t size)
{
    std::string bytes(size, 'x');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

class ReadAgainstKnownBytes : public StoreTest {};

TEST_F(ReadAgainstKnownBytes, AnUnchangedFileSharesTheKnownBytes)
{
    for (size_t size : {size_t(0), size_t(10), size_t(64 * 1024), size_t(200 * 1024 + 7)}) {
        SCOPED_TRACE(size);
        const auto known = boost::make_shared<const std::string>(Long(size));
        WriteBytes(m_catalogue, *known);
        const CatalogueBytes read = ReadCatalogueFile(m_path, known);
        EXPECT_EQ(read.status, S_OK);
        EXPECT_EQ(read.bytes, known);
    }
}

TEST_F(ReadAgainstKnownBytes, AChangedFileIsReadAsItIsNow)
{
    const std::string known = Long(200 * 1024 + 7);
    std::string changedLate = known;
    changedLate[150 * 1024] = '!';
    const struct {
        const char *what;
        std::string file;
    } cases[] = {
        {"changed in the first chunk", "!" + known.substr(1)},
        {"changed in a later chunk", changedLate},
        {"cut short", known.substr(0, 100 * 1024)},
        {"cut at a chunk boundary", known.substr(0, 128 * 1024)},
        {"longer", known + "tail"},
        {"empty", ""},
    };
    const auto knownBytes = boost::make_shared<const std::string>(known);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(m_catalogue, c.file);
        const CatalogueBytes read = ReadCatalogueFile(m_path, knownBytes);
        EXPECT_EQ(read.status, S_OK);
        ASSERT_TRUE(read.bytes);
        EXPECT_NE(read.bytes, knownBytes);
        EXPECT_TRUE(*read.bytes == c.file) << read.bytes->size() << " bytes read, " << c.file.size() << " in the file";
    }
}

TEST_F(ReadAgainstKnownBytes, AMissingFileIsReportedAsBefore)
{
    const CatalogueBytes read = ReadCatalogueFile(m_path, boost::make_shared<const std::string>("<a/>"));
    EXPECT_EQ(read.status, S_FALSE);
    EXPECT_FALSE(read.bytes);
}

// Two reads found the same when their status and their bytes agree, whether the bytes are
// shared or equal copies.
TEST(SameContent, ComparesTheStatusAndTheBytes)
{
    const auto read = [](HRESULT status, const char *bytes) {
        CatalogueBytes result;
        result.status = status;
        if (bytes) result.bytes = boost::make_shared<const std::string>(bytes);
        return result;
    };
    const CatalogueBytes file = read(S_OK, "<a/>");
    const CatalogueBytes missing = read(S_FALSE, nullptr);
    const CatalogueBytes unreadable = read(E_ACCESSDENIED, nullptr);
    const struct {
        const char *what;
        CatalogueBytes other;
        bool same;
    } cases[] = {
        {"the same shared bytes", file, true},
        {"an equal copy", read(S_OK, "<a/>"), true},
        {"other bytes", read(S_OK, "<b/>"), false},
        {"empty bytes", read(S_OK, ""), false},
        {"no file", missing, false},
        {"an unreadable file", unreadable, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameContent(file, c.other), c.same);
        EXPECT_EQ(SameContent(c.other, file), c.same);
    }
    EXPECT_TRUE(SameContent(missing, read(S_FALSE, nullptr)));
    EXPECT_FALSE(SameContent(missing, unreadable));
    EXPECT_FALSE(SameContent(read(S_OK, nullptr), file));
}

} // namespace
} // namespace storetest
