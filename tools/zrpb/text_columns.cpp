#include "tools/zrpb/text_columns.h"

#include <algorithm>

namespace zrpb {

size_t CharacterCount(const std::string &utf8)
{
    // Continuation bytes (10xxxxxx) do not start a character.
    return static_cast<size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void TextColumns::AddRow(std::vector<std::string> cells) { m_rows.push_back(std::move(cells)); }

std::string TextColumns::Text() const
{
    std::vector<size_t> widths;
    for (const auto &row : m_rows) {
        if (widths.size() < row.size()) widths.resize(row.size(), 0);
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], CharacterCount(row[i]));
    }
    std::string text;
    for (const auto &row : m_rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line.append(widths[i] - CharacterCount(row[i]) + 2, ' ');
        }
        // A last cell left empty would leave blanks at the line's end.
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
    }
    return text;
}

} // namespace zrpb
