// Plain-text tables with aligned columns, for the tools' human output.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

class TextTable {
public:
    enum class Align { Left, Right };
    struct Column {
        std::string heading;
        Align align = Align::Left;
    };

    // Without headings no heading row is printed.
    explicit TextTable(std::vector<Column> columns, bool headings = true);

    // Cells beyond the columns are dropped, missing ones left empty.
    void add_row(std::vector<std::string> cells);
    bool empty() const { return rows_.empty(); }

    // Each row on its own line after `indent`, columns two spaces apart,
    // widths measured in UTF-8 characters, no trailing blanks.
    void print(std::ostream& out, std::string_view indent = {}) const;

private:
    std::vector<Column> columns_;
    bool headings_;
    std::vector<std::vector<std::string>> rows_;
};

}  // namespace cli
