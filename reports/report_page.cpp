#include "reports/report_page.h"

#include "cardformat/recorder_models.h"
#include "platform/ui/font_faces.h"
#include "views/utf8_text.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace report {

namespace {

const char* const kMapNote = "※この地図は、国土地理院の電子地形図(タイル)を加工して作成しています";

// Characters of a text plus one, as the page measures its boxes.
int N(const CString& text) {
    return static_cast<int>(text.ToUtf16().size()) + 1;
}

// Every text of a page as glyph outlines in one path, filled when the page is done.
class TextPath {
public:
    explicit TextPath(const char* face) {
        regular_ = QFont(MapFontFace(face));
        regular_.setPixelSize(kGlyphSize);
        bold_ = regular_;
        bold_.setBold(true);
    }

    // text with the top-left of its first line at (x, y), at em units a character.
    void Add(double x, double y, double em, const CString& text, bool bold = false) {
        if (em <= 0 || text.IsEmpty()) {
            return;
        }
        const QFont& font = bold ? bold_ : regular_;
        const QFontMetricsF metrics(font);
        const double scale = em / kGlyphSize;
        const QStringList lines = QString::fromStdString(text.ToUtf8()).split(QLatin1Char('\n'));
        placed_.push_back({x, y, em, text});
        for (int i = 0; i < lines.size(); ++i) {
            QPainterPath glyphs;
            glyphs.addText(0, metrics.ascent(), font, lines[i]);
            QTransform place;
            place.translate(x, y + i * metrics.lineSpacing() * scale);
            place.scale(scale, scale);
            path_.addPath(place.map(glyphs));
        }
    }
    // A label right-aligned to end at right with a step of step units a character.
    void AddRight(double right, double y, double em, double step, const CString& text) {
        Add(right - step * N(text), y, em, text);
    }
    void Fill(QPainter& painter) {
        // Lines and frames stay crisp; only the glyphs are smoothed.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(path_, QBrush(Qt::black));
        painter.restore();
    }

    const std::vector<PlacedText>& Placed() const { return placed_; }

private:
    static constexpr int kGlyphSize = 100;
    QFont regular_;
    QFont bold_;
    QPainterPath path_;
    std::vector<PlacedText> placed_;
};

const QColor kGrey(128, 128, 128);

void Line(QPainter& painter, const QColor& colour, double x1, double y1, double x2, double y2) {
    painter.setPen(QPen(colour, 1));
    painter.drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void Frame(QPainter& painter, double x, double y, double w, double h) {
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(x, y, w, h));
}

// A picture scaled whole into its box, or the box's frame where there is none.
void Picture(QPainter& painter, const QImage& image, double x, double y, double w, double h,
             const QRect& source = QRect()) {
    if (image.isNull() || w <= 0 || h <= 0) {
        Frame(painter, x, y, w, h);
        return;
    }
    painter.drawImage(QRectF(x, y, w, h), image, source.isNull() ? QRectF(image.rect()) : QRectF(source));
}

// The largest rectangle in the shape of size centred in box (box itself for a size without one),
// so that a picture keeps its own shape inside a box of the preview's shape.
QRectF FitInto(const QRectF& box, const QSize& size) {
    if (size.width() <= 0 || size.height() <= 0 || box.isEmpty()) {
        return box;
    }
    const double scale = std::min(box.width() / size.width(), box.height() / size.height());
    const double w = size.width() * scale;
    const double h = size.height() * scale;
    return QRectF(box.x() + (box.width() - w) / 2, box.y() + (box.height() - h) / 2, w, h);
}

// A picture kept in its shape inside its box; the box's frame where there is no picture.
void FittedPicture(QPainter& painter, const QImage& image, const QRectF& box, const QSize& size) {
    const QRectF at = image.isNull() ? box : FitInto(box, size);
    Picture(painter, image, at.x(), at.y(), at.width(), at.height());
}

CString DistanceLabel(bool nautical) {
    return nautical ? J("航行距離") : J("走行距離");
}

CString HalfG(int g) {
    return g % 2 != 0 ? CStringFormat("%d.5", g / 2) : CStringFormat("%d.0", g / 2);
}

// One heading of the history table: the list column kind it stands over, its text and place.
struct Heading {
    int key; // TripColumn kind * 100 + event kind
    CString text;
    double x;
    double em;
    double boxStep;
};

int KeyOf(const TripColumn& column) {
    return column.kind * 100 + (column.kind == TripColumn::Event ? column.eventKind : 0);
}
int EventKey(int kind) {
    return TripColumn::Event * 100 + kind;
}

// The x of the heading that stands over a list column; a combined start-or-brake column stands
// under the start heading where the group has only split ones. None: the column is not drawn.
std::optional<double> CellX(const std::vector<Heading>& headings, const TripColumn& column) {
    const int key = KeyOf(column);
    for (const Heading& h : headings) {
        if (h.key == key) {
            return h.x;
        }
    }
    if (key == EventKey(1)) {
        for (const Heading& h : headings) {
            if (h.key == EventKey(7)) {
                return h.x;
            }
        }
    }
    return std::nullopt;
}

// The history list's event columns that headings give no place: those that a model's code adds
// beyond its table group's (the sharp turn, the external triggers), in the list's order.
std::vector<const TripColumn*> UnplacedEvents(const ReportPageInput& page,
                                              const std::vector<Heading>& headings) {
    std::vector<const TripColumn*> unplaced;
    for (const TripColumn& column : page.columns) {
        if (column.kind == TripColumn::Event && !CellX(headings, column)) {
            unplaced.push_back(&column);
        }
    }
    return unplaced;
}

enum class TableGroup { A, B, C, D };

TableGroup GroupOf(DWORD code) {
    if ((code & 0x3A) == 0x12) {
        return TableGroup::A;
    }
    if ((code & 0x3A) == 0x1A) {
        return TableGroup::B;
    }
    return (code & 0x8000) != 0 ? TableGroup::C : TableGroup::D;
}

// Draws the item rows of a table whose first row starts at top with the given pitch.
void DrawRows(QPainter& painter, TextPath& texts, const ReportPageInput& page,
              const std::vector<Heading>& headings, double top, double pitch, double dateEm, double cellEm,
              double left, double right, int rows) {
    for (int r = 0; r < rows; ++r) {
        const std::vector<CString>& row = page.rows[static_cast<std::size_t>(r)];
        const double y = top + r * pitch;
        for (std::size_t k = 0; k < row.size() && k < page.columns.size(); ++k) {
            const std::optional<double> x = CellX(headings, page.columns[k]);
            if (!x) {
                continue;
            }
            const bool dateOrTime =
                page.columns[k].kind == TripColumn::Date || page.columns[k].kind == TripColumn::Time;
            texts.Add(*x, y, dateOrTime ? dateEm : cellEm, row[k]);
        }
        Line(painter, kGrey, left, y + pitch, right, y + pitch);
    }
}

} // namespace

CString ReportTitle(BYTE kind) {
    switch (kind) {
    case kEventReport:
        return J("イベント記録レポート");
    case kHistoryReport:
        return J("履歴記録レポート");
    default:
        return J("常時録画レポート");
    }
}

QRect FrameBand(int width, int height) {
    if (width <= 0 || height <= 0) {
        return QRect();
    }
    // A 3:2 band from the middle; a picture wider than that shape gives its whole height.
    const int bandHeight = std::min(width * 80 / 120, height);
    const int top = std::clamp(height / 2 - width * 80 / 240, 0, height - bandHeight);
    return QRect(0, top, width, bandHeight);
}

TablePitch ScreenTablePitch(int rows) {
    static constexpr std::array<TablePitch, 5> kPitches{TablePitch{10, 6}, TablePitch{6, 4}, TablePitch{5, 3},
                                                        TablePitch{2, 2}, TablePitch{1, 1}};
    // The rows start at y 70 and end above the map at 350.
    constexpr double kSpace = 280;
    for (const TablePitch& p : kPitches) {
        if (rows * p.pitch <= kSpace) {
            return p;
        }
    }
    return TablePitch{kSpace / std::max(rows, 1), 1};
}

TablePitch PaperTablePitch(int rows, float base, float smallBase, int available) {
    const std::array<TablePitch, 6> pitches{
        TablePitch{base, smallBase},         TablePitch{3 * base / 4, 3 * smallBase / 4},
        TablePitch{base / 2, smallBase / 2}, TablePitch{base / 4, smallBase / 4},
        TablePitch{base / 5, smallBase / 5}, TablePitch{base / 6, smallBase / 6},
    };
    for (TablePitch p : pitches) {
        p.pitch = std::max(p.pitch, 1.0);
        p.dateEm = std::max(p.dateEm, 1.0);
        if (rows * p.pitch <= available) {
            return p;
        }
    }
    return TablePitch{std::max(1.0, static_cast<double>(available) / std::max(rows, 1)),
                      std::max(1.0, static_cast<double>(smallBase) / 6)};
}

namespace {

// --- The screen page ---

void ScreenGraphLabels(TextPath& texts, const ReportPageInput& page, int speedTop, int gTop) {
    // Speed axis: right-aligned ending at 76, step 6.
    texts.AddRight(76, speedTop, 6, 6, CStringFormat("%d", page.speedScale));
    texts.AddRight(76, speedTop + 40, 6, 6, CStringFormat("%d", page.speedScale / 2));
    texts.AddRight(76, speedTop + 80, 6, 6, CString("0"));
    const int g = std::max(page.gScale, 1);
    const int ys[5] = {gTop, gTop + (page.kind == kEventReport ? 22 : 22), gTop + 40,
                       gTop + (page.kind == kEventReport ? 61 : 61), gTop + 80};
    texts.AddRight(82, ys[0], 6, 6, CStringFormat("%d.0", g));
    texts.AddRight(82, ys[1], 6, 6, HalfG(g));
    texts.AddRight(82, ys[2], 6, 6, CString("0.0"));
    texts.AddRight(82, ys[3], 6, 5, "-" + HalfG(g));
    texts.AddRight(82, ys[4], 6, 5, CStringFormat("-%d.0", g));
    if (page.gyroScale != 0) {
        const int v = page.gyroScale;
        const CString gyro[5] = {CStringFormat("%d", v / 10), CStringFormat("%d", v / 20), CString("0"),
                                 CStringFormat("-%d", v / 20), CStringFormat("-%d", v / 10)};
        for (int i = 0; i < 5; ++i) {
            texts.Add(393, ys[i], 6, gyro[i]);
        }
    }
}

void ScreenTimeLabels(TextPath& texts, const ReportPageInput& page, int y) {
    texts.Add(65, y, 6, page.timeLabels[0]);
    texts.Add(225, y, 6, page.timeLabels[1]);
    texts.Add(385, y, 6, page.timeLabels[2]);
}

// The event columns every model's table begins with, in the narrow columns that leave room for
// the columns its code adds after them.
void NarrowEventHeadings(std::vector<Heading>& h, bool split) {
    h.push_back({EventKey(0), J("衝撃"), 268, 4, 4});
    if (split) {
        h.push_back({EventKey(7), J("急発進"), 288, 4, 4});
        h.push_back({EventKey(8), J("急ブレーキ"), 308, 4, 4});
    } else {
        h.push_back({EventKey(1), J("急発進/急ブレーキ"), 288, 4, 4});
    }
    h.push_back({EventKey(2), J("急ハンドル"), 323, 4, 4});
    h.push_back({EventKey(4), J("ワンタッチ"), 343, 4, 4});
}

std::vector<Heading> ScreenHeadings(const ReportPageInput& page, TextPath& texts, bool oneTouch) {
    std::vector<Heading> h;
    const CString distance = DistanceLabel(page.nautical);
    if (oneTouch) {
        h = {{TripColumn::Date * 100, J("日付"), 93, 6, 6},
             {TripColumn::Time * 100, J("時刻"), 133, 6, 6},
             {TripColumn::Duration * 100, J("運転時間"), 193, 6, 6},
             {TripColumn::Distance * 100, distance, 233, 6, 6},
             {TripColumn::Average * 100, J("平均"), 273, 6, 6},
             {TripColumn::Maximum * 100, J("最高"), 298, 6, 6},
             {EventKey(4), J("ワンタッチ"), 320, 6, 6},
             {TripColumn::Count * 100, J("回数"), 345, 6, 6}};
        texts.Add(273, 50, 6, J("速度"));
        texts.Add(320, 50, 6, J("イベント種類"));
    } else {
        h = {{TripColumn::Date * 100, J("日付"), 38, 6, 6},
             {TripColumn::Time * 100, J("時刻"), 78, 6, 6},
             {TripColumn::Duration * 100, J("運転時間"), 138, 6, 6},
             {TripColumn::Distance * 100, distance, 178, 6, 6},
             {TripColumn::Average * 100, J("平均"), 218, 6, 6},
             {TripColumn::Maximum * 100, J("最高"), 243, 6, 6}};
        texts.Add(218, 50, 6, J("速度"));
        texts.Add(268, 50, 6, J("イベント種類"));
        const bool split = (page.modelCode & 0x80) != 0;
        switch (GroupOf(page.modelCode)) {
        case TableGroup::A:
            NarrowEventHeadings(h, split);
            h.push_back({EventKey(3), J("急旋回"), 363, 4, 4});
            h.push_back({EventKey(9), J("外部トリガ2"), 381, 4, 4});
            break;
        case TableGroup::B:
            h.push_back({EventKey(0), J("衝撃"), 268, 4, 3});
            if (split) {
                h.push_back({EventKey(7), J("急発進"), 288, 4, 3});
                h.push_back({EventKey(8), J("急ブレ\nーキ"), 298, 4, 3});
            } else {
                h.push_back({EventKey(1), J("急発進/急ブレーキ"), 288, 4, 3});
            }
            h.push_back({EventKey(2), J("急ハン\nドル"), 313, 4, 3});
            h.push_back({EventKey(4), J("ワン\nタッチ"), 328, 4, 3});
            h.push_back({EventKey(3), J("急旋回"), 343, 4, 3});
            h.push_back({EventKey(5), J("外部\nトリガ1"), 359, 4, 2});
            h.push_back({EventKey(9), J("外部\nトリガ2"), 377, 4, 2});
            break;
        case TableGroup::C:
            h.push_back({EventKey(0), J("衝撃"), 268, 4, 6});
            h.push_back({EventKey(7), J("急発進"), 283, 4, 6});
            h.push_back({EventKey(8), J("急ブレーキ"), 303, 4, 6});
            h.push_back({EventKey(2), J("急ハンドル"), 323, 4, 6});
            h.push_back({EventKey(4), J("ワンタッチ"), 343, 4, 6});
            h.push_back({EventKey(16), J("わき見"), 363, 4, 6});
            h.push_back({EventKey(17), J("居眠り"), 383, 4, 6});
            break;
        case TableGroup::D: {
            const std::size_t common = h.size();
            h.push_back({EventKey(0), J("衝撃"), 268, 6, 6});
            if (split) {
                h.push_back({EventKey(7), J("急発進"), 288, 6, 6});
                h.push_back({EventKey(8), J("急ブレーキ"), 308, 6, 6});
            } else {
                h.push_back({EventKey(1), J("急発進/急ブレーキ"), 288, 6, 6});
            }
            h.push_back({EventKey(2), J("急ハンドル"), 338, 6, 6});
            h.push_back({EventKey(4), J("ワンタッチ"), 373, 6, 6});
            // A model whose code adds columns (the sharp turn, an external trigger) gets them too,
            // in the narrower columns of group A, so that the events add up to the count.
            const std::vector<const TripColumn*> more = UnplacedEvents(page, h);
            if (!more.empty()) {
                h.resize(common);
                NarrowEventHeadings(h, split);
                double x = 363;
                for (const TripColumn* column : more) {
                    if (x >= 400) {
                        break;
                    }
                    h.push_back({KeyOf(*column), column->label, x, 4, 4});
                    x += 18;
                }
            }
            break;
        }
        }
        h.push_back({TripColumn::Count * 100, J("回数"), 403, 6, 6});
    }
    for (const Heading& heading : h) {
        texts.Add(heading.x, 60, heading.em, heading.text);
    }
    return h;
}

void ScreenHistoryTable(QPainter& painter, TextPath& texts, const ReportPageInput& page) {
    const bool oneTouch = TripEventsOf(page.modelNumber) == TripEvents::oneTouchOnly;
    const std::vector<Heading> headings = ScreenHeadings(page, texts, oneTouch);
    const int rows = std::min<int>(static_cast<int>(page.rows.size()), kMaxTableItems);
    const TablePitch pitch = ScreenTablePitch(rows);
    const double left = oneTouch ? 90 : 35;
    const double right = oneTouch ? 370 : 435;
    Line(painter, Qt::black, left, 70, right, 70);
    DrawRows(painter, texts, page, headings, 70, pitch.pitch, pitch.dateEm, pitch.pitch, left, right, rows);
    // Ruled lines go on at the same pitch down to the table's foot.
    for (double y = 70 + (rows + 1) * pitch.pitch; y < 350; y += pitch.pitch) {
        Line(painter, kGrey, left, y, right, y);
    }
    Frame(painter, left, 50, right - left, 300);
    if (oneTouch) {
        Line(painter, kGrey, 273, 60, 370, 60);
        for (const double x : {133.0, 193.0, 233.0, 273.0, 320.0}) {
            Line(painter, kGrey, x, 50, x, 350);
        }
        for (const double x : {298.0, 345.0}) {
            Line(painter, kGrey, x, 60, x, 350);
        }
        return;
    }
    Line(painter, kGrey, 218, 60, 435, 60);
    for (const double x : {78.0, 138.0, 178.0, 218.0, 268.0}) {
        Line(painter, kGrey, x, 50, x, 350);
    }
    Line(painter, kGrey, 243, 60, 243, 350);
    // The borders of the event columns after the first, and of the count.
    bool first = true;
    for (const Heading& h : headings) {
        if (h.key / 100 != TripColumn::Event) {
            continue;
        }
        if (!first) {
            Line(painter, kGrey, h.x, 60, h.x, 350);
        }
        first = false;
    }
    Line(painter, kGrey, 403, 60, 403, 350);
}

// The map's shape as the report dialog showed it (the snapshot's own where the dialog gave none).
QSize MapShape(const ReportPageInput& page) {
    return page.mapSize.isEmpty() ? page.map.size() : page.mapSize;
}

// The map kept in its shape inside the preview's box, as the printed page keeps it.
void ScreenMap(QPainter& painter, TextPath& texts, const ReportPageInput& page, double x, double y, double w,
               double h, double noteRight, double noteY, double step) {
    FittedPicture(painter, page.map, QRectF(x, y, w, h), MapShape(page));
    if (!page.map.isNull()) {
        const CString note = J(kMapNote);
        texts.Add(noteRight - step * N(note), noteY, 4, note);
    }
}

} // namespace

std::vector<PlacedText> DrawScreenPage(QPainter& painter, const ReportPageInput& page) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    TextPath texts("MS UI Gothic");
    Frame(painter, 4, 4, 460, 654);
    const CString title = ReportTitle(page.kind);
    texts.Add(35, 20, 16, title, true);
    if (page.kind == kEventReport) {
        texts.Add(58, 50, 12, J("発生日時"));
        texts.Add(152, 50, 12, page.texts[0]);
        texts.Add(58, 70, 12, J("速度"));
        texts.Add(152, 70, 12, page.texts[2]);
        texts.Add(152, 90, 12, page.texts[3]);
        texts.Add(58, 110, 12, J("イベント種類"));
        texts.Add(152, 110, 12, page.texts[5]);
        ScreenMap(painter, texts, page, 275, 50, 120, 80, 395, 132, 3);
        Picture(painter, page.speedGraph, 70, 140, 320, 80);
        Picture(painter, page.gGraph, 70, 240, 320, 80);
        ScreenTimeLabels(texts, page, 225);
        ScreenTimeLabels(texts, page, 325);
        ScreenGraphLabels(texts, page, 135, 235);
        const std::array<const char*, 5> captions{"開始", "イベント2秒前", "イベント発生時", "イベント2秒後",
                                                  "終了"};
        const std::array<QPoint, 5> places{QPoint(36, 335), QPoint(174, 335), QPoint(36, 445),
                                           QPoint(174, 445), QPoint(312, 445)};
        for (std::size_t i = 0; i < 5; ++i) {
            texts.Add(places[i].x(), places[i].y(), 9, J(captions[i]));
            const QImage& frame = page.frames[i];
            const QRect band = frame.isNull() ? QRect() : FrameBand(frame.width(), frame.height());
            Picture(painter, band.isEmpty() ? QImage() : frame, places[i].x(), places[i].y() + 10, 120, 80,
                    band);
        }
    } else if (page.kind == kHistoryReport) {
        ScreenHistoryTable(painter, texts, page);
        ScreenMap(painter, texts, page, 70, 380, 320, 160, 390, 542, 4);
    } else {
        texts.Add(58, 50, 12, J("日時"));
        texts.Add(174, 50, 12, page.texts[0]);
        texts.Add(58, 70, 12, J("運転時間"));
        texts.Add(174, 70, 12, page.texts[1]);
        texts.Add(58, 90, 12, J("速度"));
        texts.Add(174, 90, 12, page.texts[2]);
        texts.Add(174, 110, 12, page.texts[3]);
        texts.Add(58, 130, 12, DistanceLabel(page.nautical));
        texts.Add(174, 130, 12, page.texts[4]);
        texts.Add(58, 150, 12, J("イベント回数"));
        texts.Add(174, 150, 12, page.texts[5]);
        Picture(painter, page.speedGraph, 70, 180, 320, 80);
        Picture(painter, page.gGraph, 70, 280, 320, 80);
        ScreenTimeLabels(texts, page, 265);
        ScreenTimeLabels(texts, page, 365);
        ScreenGraphLabels(texts, page, 175, 275);
        ScreenMap(painter, texts, page, 70, 380, 320, 160, 390, 542, 4);
    }
    // Remarks: at em 12 while their lines fit the box, else smaller.
    Frame(painter, 30, 550, 400, 80);
    const int lines = page.remarkBreaks + 1;
    const double em = lines * 12 < 80 ? 12.0 : static_cast<double>(80 / (page.remarkBreaks + 2));
    texts.Add(35, 555, em, J("備考：") + page.remarks);
    texts.Fill(painter);
    return texts.Placed();
}

QImage ComposeScreenPage(const ReportPageInput& page, std::vector<PlacedText>* texts) {
    QImage image(kScreenPageWidth, kScreenPageHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    std::vector<PlacedText> drawn = DrawScreenPage(painter, page);
    painter.end();
    if (texts != nullptr) {
        *texts = std::move(drawn);
    }
    return image;
}

float PaperTextSize(int paper) {
    switch (paper) {
    case QPageSize::A3:
    case QPageSize::A3Extra:
        return 21.0f;
    case QPageSize::A5:
    case QPageSize::A5Extra:
        return 6.0f;
    case QPageSize::A2:
        return 25.0f;
    default:
        return 15.0f;
    }
}

namespace {

// --- The printed page ---

struct Paper {
    int W;
    int H;
    float B;
    int P;
    float B2;
    int P2;
    int Y0;
    int G;
    int X0;
    PaperBoxes* boxes;
};

// The preview's boxes, in its pixels: graphs 320 x 80, the map of the recording and history pages
// 320 x 160, the event page's map and frames 120 x 80, the remarks 80 high on a page 662 high. The
// paper's boxes take these shapes at the paper's widths.
constexpr double kGraphShape = 80.0 / 320.0;
constexpr double kMapShape = 160.0 / 320.0;
constexpr double kSmallShape = 80.0 / 120.0;
constexpr double kRemarksShare = 80.0 / kScreenPageHeight;

// A graph picture with its axis and time labels; returns the y below it.
int PaperGraph(QPainter& painter, TextPath& texts, const ReportPageInput& page, const Paper& p, int y,
               bool speed) {
    const QSize size = speed ? page.speedGraphSize : page.gGraphSize;
    const int gh = static_cast<int>(std::floor(p.G * kGraphShape));
    const int t0 = y;
    const QRectF box(p.X0, t0, p.G, gh);
    FittedPicture(painter, speed ? page.speedGraph : page.gGraph, box, size);
    (speed ? p.boxes->speedGraph : p.boxes->gGraph) = box;
    const auto left = [&](double yy, const CString& text) {
        texts.Add(p.X0 - (N(text) - 1) * p.P2, yy, p.B2, text);
    };
    int bottom = 0;
    if (speed) {
        left(t0, CStringFormat("%d", page.speedScale));
        int yy = t0 + gh / 2;
        left(yy - p.P2 / 2.0, CStringFormat("%d", page.speedScale / 2));
        yy += gh / 2;
        left(yy - p.P2, CString("0"));
        bottom = t0 + 2 * (gh / 2);
    } else {
        const int q = gh / 4;
        const int g = std::max(page.gScale, 1);
        const double ys[5] = {static_cast<double>(t0), t0 + q - p.P2 / 2.0, t0 + 2 * q - p.P2 / 2.0,
                              t0 + 3 * q - p.P2 / 2.0, static_cast<double>(t0 + 4 * q - p.P2)};
        left(ys[0], CStringFormat("%d.0", g));
        left(ys[1], HalfG(g));
        left(ys[2], CString("0.0"));
        left(ys[3], "-" + HalfG(g));
        left(ys[4], CStringFormat("-%d.0", g));
        if (page.gyroScale != 0) {
            const int v = page.gyroScale;
            const CString gyro[5] = {CStringFormat("%d", v / 10), CStringFormat("%d", v / 20), CString("0"),
                                     CStringFormat("-%d", v / 20), CStringFormat("-%d", v / 10)};
            for (int i = 0; i < 5; ++i) {
                texts.Add(p.X0 + p.G + p.P2, ys[i], p.B2, gyro[i]);
            }
        }
        bottom = t0 + 4 * q;
    }
    const double xs[3] = {0, p.G / 2.0, static_cast<double>(p.G)};
    for (int i = 0; i < 3; ++i) {
        const CString& label = page.timeLabels[static_cast<std::size_t>(i)];
        texts.Add(p.X0 + xs[i] - (N(label) * p.P2) / 4, bottom, p.B2, label);
    }
    return t0 + gh + 2 * p.P;
}

// The map below y, lower than the preview's shape where the remarks below it would lose their
// share of the page (foot: what the remarks box leaves free at the page's foot).
int PaperMap(QPainter& painter, TextPath& texts, const ReportPageInput& page, const Paper& p, int y,
             int foot) {
    const int remarks = static_cast<int>(std::ceil(p.H * kRemarksShare));
    const int room = p.H - foot - remarks - y - 2 * p.P;
    // Where the room is short the box narrows with it, keeping its shape.
    const int mh = std::max(std::min(static_cast<int>(std::floor(p.G * kMapShape)), room), 0);
    const double mw = std::min<double>(p.G, mh / kMapShape);
    const QRectF box(p.X0 + (p.G - mw) / 2, y, mw, mh);
    FittedPicture(painter, page.map, box, page.mapSize);
    p.boxes->map = box;
    if (!page.map.isNull()) {
        const CString note = J(kMapNote);
        texts.Add(p.X0 + p.G - N(note) * p.P2, y + mh + p.P2 / 2.0, p.B2, note);
    }
    return y + mh + 2 * p.P;
}

int PaperHistoryTable(QPainter& painter, TextPath& texts, const ReportPageInput& page, const Paper& p,
                      int Y) {
    const bool oneTouch = TripEventsOf(page.modelNumber) == TripEvents::oneTouchOnly;
    const double K = std::floor(3 * p.B / 4);
    const double K2 = std::floor(3 * p.B2 / 4);
    const int rows = std::min<int>(static_cast<int>(page.rows.size()), kMaxTableItems);
    const int limit = p.H * 11 / 25;
    const int first = Y + 2 * p.P;
    // The largest pitch at which the rows end above the map, so that the map and the remarks keep
    // their room.
    const TablePitch pitch = PaperTablePitch(rows, p.B, p.B2, std::max(limit - first, 1));
    const int Yh = Y + p.P;
    const double x0 = oneTouch ? p.W / 5 : p.W / 16;
    const double x1 = x0 + 5 * p.P, x2 = x1 + 7 * p.P, x3 = x2 + 5 * p.P, x4 = x3 + 5 * p.P,
                 x5 = x4 + 3 * p.P, x6 = x5 + 3 * p.P;
    const double headEm = 3 * p.B2 / 4;
    std::vector<Heading> h{{TripColumn::Date * 100, J("日付"), x0, p.B2, 0},
                           {TripColumn::Time * 100, J("時刻"), x1, p.B2, 0},
                           {TripColumn::Duration * 100, J("運転時間"), x2, p.B2, 0},
                           {TripColumn::Distance * 100, DistanceLabel(page.nautical), x3, p.B2, 0},
                           {TripColumn::Average * 100, J("平均"), x4, p.B2, 0},
                           {TripColumn::Maximum * 100, J("最高"), x5, p.B2, 0}};
    texts.Add(x4, Y, p.B2, J("速度"));
    texts.Add(x6, Y, p.B2, J("イベント種類"));
    const bool split = (page.modelCode & 0x80) != 0;
    const auto event = [&](int kind, const char* text, double x, double em) {
        h.push_back({EventKey(kind), J(text), x, em, 0});
    };
    double countX = 0;
    if (oneTouch) {
        event(4, "ワンタッチ", x6, headEm);
        countX = x6 + 4 * K;
    } else {
        switch (GroupOf(page.modelCode)) {
        case TableGroup::A:
            event(0, "衝撃", x6, headEm);
            if (split) {
                event(7, "急発進", x6 + 3 * K, headEm);
                event(8, "急ブレーキ", x6 + 6 * K, headEm);
            } else {
                event(1, "急発進/急ブレーキ", x6 + 3 * K, headEm);
            }
            event(2, "急ハンドル", x6 + (split ? 10 : 9) * K, headEm);
            event(4, "ワンタッチ", x6 + (split ? 14 : 13) * K, headEm);
            event(3, "急旋回", x6 + (split ? 18 : 17) * K, headEm);
            event(9, "外部トリガ2", x6 + (split ? 21 : 20) * K, headEm);
            countX = x6 + (split ? 26 : 25) * K;
            break;
        case TableGroup::B:
            event(0, "衝撃", x6, headEm);
            if (split) {
                event(7, "急発進", x6 + 3 * K, headEm);
                event(8, "急ブレ\nーキ", x6 + 6 * K, headEm);
            } else {
                event(1, "急発進/急ブレーキ", x6 + 3 * K, headEm);
            }
            event(2, "急ハン\nドル", x6 + 9 * K, headEm);
            event(4, "ワン\nタッチ", x6 + 12 * K, headEm);
            event(3, "急旋回", x6 + 15 * K, headEm);
            event(5, "外部\nトリガ1", x6 + 18 * K, headEm);
            event(9, "外部\nトリガ2", x6 + 18 * K + 5 * K2, headEm);
            countX = x6 + 18 * K + 10 * K2;
            break;
        default: {
            event(0, "衝撃", x6, headEm);
            if (split) {
                event(7, "急発進", x6 + 2 * K, headEm);
                event(8, "急ブレーキ", x6 + 5 * K, headEm);
            } else {
                event(1, "急発進/急ブレーキ", x6 + 2 * K, headEm);
            }
            event(2, "急ハンドル", x6 + (split ? 9 : 8) * K, headEm);
            double last = x6 + (split ? 13 : 12) * K;
            event(4, "ワンタッチ", last, headEm);
            if ((page.modelCode & 0x8000) != 0) {
                event(16, "わき見", x6 + (split ? 17 : 16) * K, headEm);
                last = x6 + (split ? 21 : 20) * K;
                event(17, "居眠り", last, headEm);
            }
            // The columns a model's code adds (the sharp turn, an external trigger) follow, so that
            // the events add up to the count.
            for (const TripColumn* column : UnplacedEvents(page, h)) {
                last += 4 * K;
                h.push_back({KeyOf(*column), column->label, last, headEm, 0});
            }
            countX = last + 4 * K;
            break;
        }
        }
    }
    h.push_back({TripColumn::Count * 100, J("回数"), countX, headEm, 0});
    for (const Heading& heading : h) {
        texts.Add(heading.x, Yh, heading.em, heading.text);
    }
    const double R = countX + p.P2 * N(J("回数"));
    const double dateEm = std::floor(pitch.dateEm);
    DrawRows(painter, texts, page, h, first, pitch.pitch, std::max(dateEm, 1.0), std::floor(pitch.pitch), x0,
             R, rows);
    double y = first + rows * pitch.pitch;
    // Empty ruled rows down to the table's foot.
    while (y < limit) {
        y += pitch.pitch;
        Line(painter, kGrey, x0, y, R, y);
    }
    for (const double x : {x1, x2, x3, x4, x6}) {
        Line(painter, kGrey, x, Y, x, y);
    }
    Line(painter, kGrey, x5, Yh, x5, y);
    bool firstEvent = true;
    for (const Heading& heading : h) {
        if (heading.key / 100 == TripColumn::Event) {
            if (!firstEvent) {
                Line(painter, kGrey, heading.x, Yh, heading.x, y);
            }
            firstEvent = false;
        }
    }
    Line(painter, kGrey, countX, Yh, countX, y);
    Line(painter, kGrey, x4, Yh, R, Yh);
    Line(painter, Qt::black, x0, first, R, first);
    Frame(painter, x0, Y, R - x0, y - Y);
    p.boxes->table = QRectF(x0, Y, R - x0, y - Y);
    return static_cast<int>(std::ceil(y));
}

// The printed frames' height for a width: the recording's frame shape, else the first picture's,
// else the preview's.
int PaperFrameHeight(const ReportPageInput& page, int width) {
    QSize shape(page.frameWidth, page.frameHeight);
    for (const QImage& frame : page.frames) {
        if (!shape.isEmpty()) {
            break;
        }
        shape = frame.size();
    }
    if (shape.isEmpty()) {
        return static_cast<int>(std::floor(width * kSmallShape));
    }
    return static_cast<int>(static_cast<std::int64_t>(width) * shape.height() / shape.width());
}

void PaperRow(TextPath& texts, const Paper& p, int& y, const CString& label, const CString& value) {
    if (!label.IsEmpty()) {
        texts.Add(p.W / 8, y, p.B, label);
    }
    texts.Add(p.W / 8 + 8 * p.P, y, p.B, value);
    y += 2 * p.P;
}

} // namespace

PaperBoxes DrawPaperPage(QPainter& painter, const ReportPageInput& page, int paperWidth, int paperHeight,
                         float paperBase) {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    PaperBoxes boxes;
    // The page is laid out on the largest area of the preview's shape that the paper holds, at
    // its top and centred across it, with the text size following that area's width: on portrait
    // paper that is the paper itself, on landscape paper every box keeps the place and shape it
    // has in the preview instead of running off the paper's foot.
    const int width = std::min(paperWidth, paperHeight * kScreenPageWidth / kScreenPageHeight);
    const int height = std::min(paperHeight, width * kScreenPageHeight / kScreenPageWidth);
    const float base =
        paperBase * static_cast<float>(width) / static_cast<float>(std::min(paperWidth, paperHeight));
    const double left = (paperWidth - width) / 2;
    painter.save();
    painter.translate(left, 0);
    Paper p{};
    p.W = width;
    p.H = height;
    p.B = base;
    p.P = static_cast<int>(base);
    p.B2 = base / 3 + base / 3;
    p.P2 = static_cast<int>(p.B2);
    p.Y0 = height / 16;
    p.G = 3 * width / 4;
    p.X0 = width / 2 - p.G / 2;
    p.boxes = &boxes;
    TextPath texts("ＭＳ 明朝");
    Frame(painter, 10, 10, width - 20, height - 20);
    boxes.page = QRectF(10, 10, width - 20, height - 20);
    const auto onPaper = [&] {
        painter.restore();
        boxes.texts = texts.Placed();
        for (PlacedText& text : boxes.texts) {
            text.x += left;
        }
        for (QRectF* box :
             {&boxes.page, &boxes.speedGraph, &boxes.gGraph, &boxes.map, &boxes.table, &boxes.remarks,
              &boxes.frames[0], &boxes.frames[1], &boxes.frames[2], &boxes.frames[3], &boxes.frames[4]}) {
            if (!box->isNull()) {
                box->translate(left, 0);
            }
        }
        return boxes;
    };
    if (page.kind != kContinuousReport && page.kind != kEventReport && page.kind != kHistoryReport) {
        texts.Fill(painter);
        return onPaper();
    }
    const CString title = ReportTitle(page.kind);
    texts.Add(width / 15, p.Y0 - 2 * p.P, p.B + 4, title, true);
    int y = p.Y0;
    if (page.kind == kContinuousReport) {
        PaperRow(texts, p, y, J("日時"), page.texts[0]);
        PaperRow(texts, p, y, J("運転時間"), page.texts[1]);
        PaperRow(texts, p, y, J("速度"), page.texts[2]);
        PaperRow(texts, p, y, CString(), page.texts[3]);
        PaperRow(texts, p, y, DistanceLabel(page.nautical), page.texts[4]);
        PaperRow(texts, p, y, J("イベント回数"), page.texts[5]);
        y = p.Y0 + 12 * p.P;
        y = PaperGraph(painter, texts, page, p, y, true);
        y = PaperGraph(painter, texts, page, p, y, false);
        y = PaperMap(painter, texts, page, p, y, 20);
    } else if (page.kind == kEventReport) {
        PaperRow(texts, p, y, J("発生日時"), page.texts[0]);
        PaperRow(texts, p, y, J("速度"), page.texts[2]);
        PaperRow(texts, p, y, CString(), page.texts[3]);
        PaperRow(texts, p, y, J("イベント種類"), page.texts[5]);
        const int mw = width / 3;
        const int mh3 = static_cast<int>(std::floor(mw * kSmallShape));
        boxes.map = QRectF(p.G - width / 6, p.Y0, mw, mh3);
        FittedPicture(painter, page.map, boxes.map, page.mapSize);
        if (!page.map.isNull()) {
            const CString note = J(kMapNote);
            texts.Add(p.G + width / 6 - (N(note) * p.P2) / 2.0, p.Y0 + mh3 + p.P2 / 4.0, p.B2 * 0.5, note);
        }
        y = p.Y0 + 13 * p.P;
        y = PaperGraph(painter, texts, page, p, y, true);
        y = PaperGraph(painter, texts, page, p, y, false);
        y += 2 * p.P;
        // Each frame is printed whole, a fifth of the page wide and as high as the recording's
        // frames are for that width (the preview's band would cut a 4:3 picture).
        const int fw = width / 5;
        const int fh = PaperFrameHeight(page, fw);
        const std::array<const char*, 5> captions{"開始", "イベント2秒前", "イベント発生時", "イベント2秒後",
                                                  "終了"};
        const double xs[5] = {width / 8.0, width / 8.0 + (3 * fw) / 2, width / 8.0,
                              width / 8.0 + (3 * fw) / 2, width / 8.0 + 3 * fw};
        for (std::size_t i = 0; i < 5; ++i) {
            if (i == 2) {
                y += fh + p.P;
            }
            texts.Add(xs[i], y, p.B2, J(captions[i]));
            const QImage& frame = page.frames[i];
            boxes.frames[i] = QRectF(xs[i], y + p.P2, fw, fh);
            FittedPicture(painter, frame, boxes.frames[i], frame.size());
        }
        y += fh + 2 * p.P;
    } else {
        y = PaperHistoryTable(painter, texts, page, p, p.Y0) + 3 * p.P;
        y = PaperMap(painter, texts, page, p, y, 60);
    }
    // Remarks in the box left below, at em B while their lines fit it.
    const int M = width / 16;
    const int rh = height - y - 20;
    double em = p.B;
    if (rh <= (page.remarkBreaks + 1) * p.B) {
        em = static_cast<double>(std::max(rh, 0) / (page.remarkBreaks + 2));
        if (page.kind == kHistoryReport) {
            em -= 1;
        }
    }
    texts.Add(M + p.P, y + p.P / 2.0, em, J("備考：") + page.remarks);
    boxes.remarks = QRectF(M, y, width - 2 * M, page.kind == kHistoryReport ? height - y - 60 : rh);
    Frame(painter, boxes.remarks.x(), boxes.remarks.y(), boxes.remarks.width(), boxes.remarks.height());
    texts.Fill(painter);
    return onPaper();
}

} // namespace report
