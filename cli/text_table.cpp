/*
 * Collects rows of text and prints them with each column padded to its widest cell. add_row brings
 * a row to the column count, which lets print index its cells unchecked; print then measures the
 * cells in one pass and writes the lines in a second.
 */
#include "cli/text_table.hpp"

#include <algorithm>
#include <ostream>

namespace cli {

namespace {

constexpr std::string_view kColumnGap = "  ";

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t display_width(std::string_view text) {
    // Continuation bytes have the top bits 10: "é" is C3 A9, A9 is skipped, and the width is 1.
    return static_cast<std::size_t>(
        std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

TextTable::TextTable(std::vector<Column> columns, bool headings) : columns_(std::move(columns)), headings_(headings) {}

void TextTable::add_row(std::vector<std::string> cells) {
    cells.resize(columns_.size());
    rows_.push_back(std::move(cells));
}

void TextTable::print(std::ostream& out, std::string_view indent) const {
    std::vector<std::size_t> widths(columns_.size(), 0);
    if (headings_)
        for (std::size_t i = 0; i < columns_.size(); ++i) widths[i] = display_width(columns_[i].heading);
    for (const auto& row : rows_)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], display_width(row[i]));

    // One line buffer for all rows: a table of many rows is printed without
    // copying its cells.
    std::string text;
    const auto print_line = [&](const auto& cell_at) {
        text.assign(indent);
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const std::string& cell = cell_at(i);
            // Cannot wrap below zero: the passes above measured every cell that is printed,
            // headings included when they are shown.
            const std::size_t padding = widths[i] - display_width(cell);
            if (i > 0) text += kColumnGap;
            if (columns_[i].align == Align::Right) text.append(padding, ' ');
            text += cell;
            if (columns_[i].align == Align::Left) text.append(padding, ' ');
        }
        // For a line of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
        // line is erased, indent included.
        text.erase(text.find_last_not_of(' ') + 1);
        text += '\n';
        out << text;
    };
    if (headings_) print_line([&](std::size_t i) -> const std::string& { return columns_[i].heading; });
    for (const auto& row : rows_) print_line([&](std::size_t i) -> const std::string& { return row[i]; });
}

}  // namespace cli
