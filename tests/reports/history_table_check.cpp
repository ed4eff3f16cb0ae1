/*
 * Checks a drawn table by position alone. It finds the y of the heading line, resolves each list
 * column to the x of its heading, then looks for a row's cell text where that x crosses the row's
 * own y. Every mismatch adds one line of text to the result, so an empty result means that no
 * fault was found. Without the heading line nothing else can be located, and that fault is
 * returned by itself.
 */
#include "tests/reports/history_table_check.h"

#include <cmath>
#include <optional>

namespace report_test {

namespace {

// Drops line feeds so that a heading split over two lines compares as one string: "A\nB" becomes
// "AB". Going byte by byte cannot cut a character, as no multi-byte UTF-8 sequence contains the
// line feed's byte.
std::string Flat(const CString& text) {
    std::string flat;
    for (const char c : text.ToUtf8()) {
        if (c != '\n') {
            flat += c;
        }
    }
    return flat;
}

// The heading a list column stands under: the count's, or the event's of the same name (a split
// heading's parts joined). None for the other columns, whose headings name them without units.
std::optional<std::string> HeadingOf(const report::TripColumn& column) {
    if (column.kind == report::TripColumn::Count || column.kind == report::TripColumn::Event) {
        return Flat(column.label);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::string> HistoryTableFaults(const std::vector<report::PlacedText>& texts,
                                            const std::vector<report::TripColumn>& columns,
                                            const std::vector<std::vector<CString>>& rows) {
    std::vector<std::string> faults;
    std::optional<double> headingY;
    for (const report::PlacedText& t : texts) {
        if (t.text.ToUtf8() == "回数") {
            headingY = t.y;
        }
    }
    if (!headingY) {
        return {"no 回数 heading"};
    }
    std::vector<const report::PlacedText*> headings;
    for (const report::PlacedText& t : texts) {
        // Positions are doubles, so texts less than 0.01 apart count as standing on one line.
        if (std::abs(t.y - *headingY) < 0.01) {
            headings.push_back(&t);
        }
    }
    const auto headingX = [&headings](const std::string& name) -> std::optional<double> {
        for (const report::PlacedText* h : headings) {
            if (Flat(h->text) == name) {
                return h->x;
            }
        }
        return std::nullopt;
    };
    // A missing heading is reported once here; its cells are reported again row by row below,
    // since they have no x to match.
    for (const report::TripColumn& column : columns) {
        if (const std::optional<std::string> name = HeadingOf(column); name && !headingX(*name)) {
            faults.push_back(*name + ": no heading");
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::vector<CString>& row = rows[r];
        if (row.empty()) {
            continue;
        }
        // The row's line: where its date cell stands.
        std::optional<double> y;
        for (const report::PlacedText& t : texts) {
            // The heading line is left out, so a heading that reads like the row's first cell is
            // not taken for the row.
            if (t.text == row[0] && std::abs(t.y - *headingY) > 0.01) {
                y = t.y;
            }
        }
        if (!y) {
            faults.push_back("row " + std::to_string(r) + ": not drawn");
            continue;
        }
        int events = 0;
        std::optional<int> count;
        for (std::size_t k = 0; k < columns.size() && k < row.size(); ++k) {
            const std::optional<std::string> name = HeadingOf(columns[k]);
            if (!name) {
                continue;
            }
            const std::optional<double> x = headingX(*name);
            bool placed = false;
            for (const report::PlacedText& t : texts) {
                placed = placed ||
                         (x && std::abs(t.y - *y) < 0.01 && std::abs(t.x - *x) < 0.01 && t.text == row[k]);
            }
            // A misplaced cell is also left out of the sum. With a count of 3 and one misplaced
            // event cell of 1, the row gets a second fault, "2 in the event cells, 3 counted". A
            // misplaced count leaves nothing to compare with, so the sum is not checked.
            if (!placed) {
                faults.push_back("row " + std::to_string(r) + ": " + *name + " " + row[k].ToUtf8() +
                                 " not under its heading");
                continue;
            }
            if (columns[k].kind == report::TripColumn::Count) {
                // Count and event cells must start with a number, as std::stoi throws on a text
                // such as "---".
                count = std::stoi(row[k].ToUtf8());
            } else {
                events += std::stoi(row[k].ToUtf8());
            }
        }
        if (count && events != *count) {
            faults.push_back("row " + std::to_string(r) + ": " + std::to_string(events) +
                             " in the event cells, " + std::to_string(*count) + " counted");
        }
    }
    return faults;
}

} // namespace report_test
