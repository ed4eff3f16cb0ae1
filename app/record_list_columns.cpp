/*
 * Supplies fixed column layouts and notice lines, and turns a row's number text back into a
 * zero-based record index. The tables are static, so the returned spans stay valid throughout the
 * run.
 */
#include "app/record_list_columns.h"

#include <cctype>
#include <cstdlib>

namespace filelist {

namespace {

constexpr FileListColumn kRecordingColumns[kColumnCount] = {
    {"選択", 45}, {"No.", 35}, {"時刻", 145}, {"期間", 75}, {"機器ID", 95}, {"SDカードID", 185}};
// Column 3 is 20 pixels wider here and column 5 is 20 narrower, which keeps the total at 580 as in
// the other layouts.
constexpr FileListColumn kExtractColumns[kColumnCount] = {
    {"選択", 45}, {"No.", 35}, {"時刻", 145}, {"動きポイント", 95}, {"機器ID", 95}, {"SDカードID", 165}};
constexpr FileListColumn kEventColumns[kColumnCount] = {{"選択", 45},   {"No.", 35},    {"時刻", 145},
                                                        {"トリガ", 75}, {"機器ID", 95}, {"SDカードID", 185}};

constexpr const char* kNotice[] = {"表示できるイベント記録", "は現在ありません", "右上の「トリガ」をクリック",
                                   "して表示したいトリガを", "選択してください"};

} // namespace

std::span<const FileListColumn> Columns(BYTE listKind) {
    switch (listKind) {
    case 0:
        return kExtractColumns;
    case 2:
        return kEventColumns;
    default:
        return kRecordingColumns;
    }
}

std::span<const char* const> NoMatchingEventNotice() {
    return kNotice;
}

std::optional<WORD> RecordIndexOfNumber(const CString& numberText, WORD count) {
    const std::string& text = numberText.str();
    // Five digits hold the largest WORD, 65535, and the cap keeps strtol from overflowing.
    if (text.empty() || text.size() > 5) {
        return std::nullopt;
    }
    for (const char ch : text) {
        // Signs and blanks, which strtol would accept, are refused; the cast keeps UTF-8 bytes
        // valid for isdigit.
        if (!std::isdigit(static_cast<unsigned char>(ch))) {
            return std::nullopt;
        }
    }
    const long number = std::strtol(text.c_str(), nullptr, 10);
    // With count 3, "3" gives index 2, while "0" and "4" give nothing.
    if (number < 1 || number > count) {
        return std::nullopt;
    }
    return static_cast<WORD>(number - 1);
}

long NumberOfText(const CString& text) {
    return std::strtol(text.GetString(), nullptr, 10);
}

int CompareTextBytes(const CString& a, const CString& b) {
    return a.str().compare(b.str());
}

} // namespace filelist
