// TextColumns: rows of UTF-8 cells printed as left-aligned columns two blanks apart. Widths
// count characters, not bytes, so non-ASCII names keep their columns straight.
#pragma once

#include <string>
#include <vector>

namespace zrpb {

class TextColumns {
public:
    void AddRow(std::vector<std::string> cells);
    // Every row on its own line; the last column is not padded.
    std::string Text() const;

private:
    std::vector<std::vector<std::string>> m_rows;
};

// The number of characters (code points) of UTF-8 text.
size_t CharacterCount(const std::string &utf8);

} // namespace zrpb
