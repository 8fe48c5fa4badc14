// Scratch folders, file bytes and text helpers shared by the store tests.
#pragma once

#include "kit/platform.h"
// The store tests look at documents and their trees, below the handles.
#include "store/xml_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace storetest {

kit::WString W(const char16_t *text);
kit::WString Wide(const std::filesystem::path &path);
std::string Narrow(const kit::WString &text); // UTF-8

// "" when the file is missing.
std::string ReadBytes(const std::filesystem::path &path);
void WriteBytes(const std::filesystem::path &path, const std::string &bytes);
// A file of tests/store/data.
std::string Fixture(const char *name);
std::vector<std::string> FolderEntries(const std::filesystem::path &folder);

// A fresh folder for one test, removed afterwards; the store's cache is dropped before and
// after, so that no test sees another's snapshot.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path m_folder;
    std::filesystem::path m_catalogue; // m_folder / "ZRPluginBase.cfg"
    kit::WString m_path;               // the same as the store sees it
};

} // namespace storetest
