// The columns of the main window's file list, the notice it shows when no event passes the
// trigger filter, and which record a row of it stands for (rows are sorted, so a row's own
// position never names its record).
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <optional>
#include <span>

struct FileListColumn {
    const char* heading; // UTF-8
    int width;           // pixels
};

namespace filelist {

constexpr int kColumnCount = 6;
constexpr int kCheckColumn = 0;
constexpr int kNumberColumn = 1;
constexpr int kTimeColumn = 2;
constexpr int kLengthColumn = 3; // the trigger column of the event list
constexpr int kDeviceIdColumn = 4;
constexpr int kCardIdColumn = 5;

// The notice: ten rows without check boxes, its lines in the time column of rows 5 to 9.
constexpr int kNoticeRows = 10;
constexpr int kNoticeFirstRow = 5;

// The six columns for a list kind: "トリガ" in column 3 of the event list (kind 2),
// "動きポイント" on the extraction list (kind 0), "期間" on the others.
std::span<const FileListColumn> Columns(BYTE listKind);

// The notice's lines (UTF-8).
std::span<const char* const> NoMatchingEventNotice();

// The record a row stands for, from the number in its "No." column: that number minus 1 when it is
// a record of a list of count entries; nothing for a row without a record number (the notice's
// rows) or with a number outside the list.
std::optional<WORD> RecordIndexOfNumber(const CString& numberText, WORD count);

// The integer value of a column's text as the C library's decimal conversion reads it (leading
// blanks, a sign, the leading digits; 0 without digits).
long NumberOfText(const CString& text);

// Byte-by-byte comparison of two texts as unsigned bytes: negative, zero or positive.
int CompareTextBytes(const CString& a, const CString& b);

// The state images of the check column: an unticked row; any other counts as ticked.
constexpr UINT kUnticked = 1;
constexpr UINT kTicked = 2;

} // namespace filelist
