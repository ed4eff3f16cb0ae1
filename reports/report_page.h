// The one page of a drive report, drawn with QPainter: the screen page of the preview (468 x 662
// pixels, fixed places) and the printed page (laid out from the printable width W and height H in
// hundredths of an inch and a base text size B that follows the paper). Pictures and lines are
// drawn as they come; every text goes into one path that is filled last, so that texts lie above
// lines and pictures.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/types.h"
#include "reports/report_texts.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

class QPainter;

namespace report {

enum ReportKind : BYTE { kContinuousReport = 1, kEventReport = 2, kHistoryReport = 3 };

constexpr int kScreenPageWidth = 468;
constexpr int kScreenPageHeight = 662;
// The history table prints at most this many items.
constexpr int kMaxTableItems = 300;

struct ReportPageInput {
    BYTE kind = kContinuousReport;
    DWORD modelCode = 0;
    std::int32_t modelNumber = 0;
    bool nautical = false;
    // Texts 1 to 6 of the recording reports (see the preview).
    std::array<CString, 6> texts;
    CString remarks;
    int remarkBreaks = 0;
    std::array<CString, 3> timeLabels;
    int speedScale = 10;
    int gScale = 1;
    int gyroScale = 0;
    // The sizes of the map snapshot and of the graph pictures as the report dialog had them.
    QSize mapSize;
    QSize gGraphSize;
    QSize speedGraphSize;
    QImage map;
    QImage gGraph;
    QImage speedGraph;
    int frameWidth = 0;
    int frameHeight = 0;
    std::array<QImage, 5> frames;
    // The history table: its columns and items (the totals row last).
    std::vector<TripColumn> columns;
    std::vector<std::vector<CString>> rows;
};

// A text of a page and where it stands: the top-left of its first line and its em size, in the
// page's units.
struct PlacedText {
    double x = 0;
    double y = 0;
    double em = 0;
    CString text;
};

// The title of a report kind, and the document name of its print.
CString ReportTitle(BYTE kind);

// The screen page at one unit a pixel on a painter of at least 468 x 662; the texts it drew.
std::vector<PlacedText> DrawScreenPage(QPainter& painter, const ReportPageInput& page);
QImage ComposeScreenPage(const ReportPageInput& page, std::vector<PlacedText>* texts = nullptr);

// Base text size of a paper (a QPageSize id).
float PaperTextSize(int paper);
// Where the printed page put its boxes, in the painter's units: the frame around the page, the
// graphs, the map, the history table, the remarks and the event page's frames (null where the
// kind has none).
struct PaperBoxes {
    QRectF page;
    QRectF speedGraph;
    QRectF gGraph;
    QRectF map;
    QRectF table;
    QRectF remarks;
    std::array<QRectF, 5> frames;
    // Every text of the page.
    std::vector<PlacedText> texts;
};
// The printed page on a painter whose units are hundredths of an inch over the printable area of
// width x height, with the paper's base text size; the boxes it drew.
PaperBoxes DrawPaperPage(QPainter& painter, const ReportPageInput& page, int width, int height, float base);

// The band of a frame picture shown on the screen page: the full width and a 3:2 height from the
// middle, kept inside the picture (empty for a picture without width).
QRect FrameBand(int width, int height);

// Row pitch and the em of the date and time cells of the screen table for rows items: the largest
// listed pitch at which the rows end above the map (fractions below the smallest).
struct TablePitch {
    double pitch;
    double dateEm;
};
TablePitch ScreenTablePitch(int rows);
// The same for the printed table from its top y to H x 11 / 25.
TablePitch PaperTablePitch(int rows, float base, float smallBase, int available);

} // namespace report
