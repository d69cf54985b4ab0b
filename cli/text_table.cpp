/*
 * Collects rows of text cells and pads them into aligned columns when printed. Rows are held until
 * then because a column is as wide as its widest cell, heading included, so every line must be
 * measured before the first one is written.
 */
#include "cli/text_table.hpp"

#include <algorithm>
#include <ostream>

namespace cli {

namespace {

constexpr std::string_view kColumnGap = "  ";

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t display_width(std::string_view text) {
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TextTable::TextTable(std::vector<Column> columns, bool headings) : columns_(std::move(columns)), headings_(headings) {}

void TextTable::add_row(std::vector<std::string> cells) {
    // print indexes widths and columns_ by cell position, so no row may be longer than columns_.
    cells.resize(columns_.size());
    rows_.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out, std::string_view indent) const {
    std::vector<std::vector<std::string>> lines;
    if (headings_) {
        std::vector<std::string> heading_row;
        for (const auto& column : columns_) heading_row.push_back(column.heading);
        lines.push_back(std::move(heading_row));
    }
    lines.insert(lines.end(), rows_.begin(), rows_.end());

    std::vector<std::size_t> widths(columns_.size(), 0);
    for (const auto& line : lines)
        for (std::size_t i = 0; i < line.size(); ++i) widths[i] = std::max(widths[i], display_width(line[i]));

    for (const auto& line : lines) {
        std::string text(indent);
        for (std::size_t i = 0; i < line.size(); ++i) {
            const std::string padding(widths[i] - display_width(line[i]), ' ');
            if (i > 0) text += kColumnGap;
            text += columns_[i].align == Align::Right ? padding + line[i] : line[i] + padding;
        }
        // For a line of blanks the search gives npos, and npos + 1 wraps to 0, so the indent goes
        // too and an empty line is printed.
        text.erase(text.find_last_not_of(' ') + 1);
        out << text << '\n';
    }
}

}  // namespace cli
