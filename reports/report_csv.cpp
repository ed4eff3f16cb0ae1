/*
 * Builds the text of CSV exports in memory, names the output files and writes them. A data file is
 * one DataHeader followed by one AppendDataLine per sample, and both must get the same CsvLayout
 * or the columns drift apart. The two summary functions return a complete file, header row
 * included. Free text passes through CsvField, while numbers go through AppendNumber with the
 * separator in the format. Values that are missing become empty cells, so the column count holds.
 */
#include "reports/report_csv.h"

#include "platform/core/ctime.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "playback/accel_text.h"
#include "views/utf8_text.h"

#include <cstdio>
#include <cstdlib>

namespace report {

namespace {

// A file of the folder, one separator between them whether or not the folder ends with one (the
// default output folder does, and a folder a user types may). Only '/' is taken off: in code page
// 932 a backslash byte may end a double-byte character.
CString InFolder(CString folder, const CString& name) {
    // Stopping at length 1 keeps a folder of "/" intact, which the return then joins without a
    // second separator. "/out//" becomes "/out".
    while (folder.GetLength() > 1 && folder.Right(1) == "/") {
        folder = folder.Left(folder.GetLength() - 1);
    }
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The same bytes as CTime::Format("%Y/%m/%d,%H:%M:%S,") for a time the calendar can show.
void AppendDateTime(std::string& out, std::int64_t time) {
    out += CTime(time).Format("%Y/%m/%d,%H:%M:%S,").str();
}

WORD SpeedWord(DWORD speed, bool knots) {
    const double value = static_cast<double>(speed) * (knots ? kKnotsPerSpeedUnit : kKmhPerSpeedUnit);
    // The fraction is cut off, not rounded: 59.9 gives 59. Going through a 64-bit integer makes a
    // value above 65535 wrap, where a direct conversion from double to WORD would be undefined.
    return static_cast<WORD>(static_cast<std::int64_t>(value));
}

// The format must match the type of value exactly, which is why callers cast to int or double
// first.
void AppendNumber(std::string& out, const char* format, auto value) {
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, format, value);
    if (n > 0) {
        // snprintf returns the length the full text would need, so it is capped at the 63
        // characters the buffer can hold.
        out.append(buffer, static_cast<std::size_t>(std::min<int>(n, sizeof buffer - 1)));
    }
}

} // namespace

std::string CsvField(const CString& text) {
    const std::string& bytes = text.str();
    if (text.FindOneOf(",\"\n") < 0) {
        return bytes;
    }
    std::string quoted = "\"";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        quoted += ch;
        // A trail byte of a two-byte character is never a quote.
        if (CString::IsLeadByte(static_cast<unsigned char>(ch)) && i + 1 < bytes.size()) {
            // Both bytes are copied together, so the trail byte is not examined on its own.
            // Outside such pairs a quote is doubled: a"b becomes "a""b".
            quoted += bytes[++i];
        } else if (ch == '"') {
            quoted += '"';
        }
    }
    quoted += '"';
    return quoted;
}

// Turns a bracketed list into one cell: "[A],[B]" becomes "A/B".
CString EventField(const CString& labels) {
    CString text = labels;
    text.Remove('[');
    text.Remove(']');
    text.Replace(',', '/');
    return text;
}

CString FixText(BYTE fix) {
    switch (fix) {
    case 1:
        return J("2D測位");
    case 2:
        return J("3D測位");
    case 3:
    case 4:
        return J("測位");
    default:
        return J("非測位");
    }
}

// The basic layout has 14 columns; gyro and history add one each and pulse adds six. The accel and
// positions switches do not alter the header, because AppendDataLine leaves those cells empty
// instead.
std::string DataHeader(const CsvLayout& layout) {
    std::string header = (layout.history ? J("GPS時計日付,GPS時計時刻,") : J("日付,時刻,")).str();
    header += J("本体時計日付,本体時計時刻,").str();
    header += (layout.knots ? J("速度[knot],") : J("速度[km/h],")).str();
    header += J("加速度X[G],加速度Y[G],加速度Z[G],").str();
    if (layout.gyro) {
        header += J("ジャイロ値[0.1deg/sec],").str();
    }
    header += J("緯度,経度,").str();
    if (layout.history) {
        header += J("進行方向,").str();
    }
    header += J("GPS測位フラグ,イベント種類,SDカードID,機器ID").str();
    if (layout.pulse) {
        header += J(",車速パルス数[パルス/sec],車速パルス速度[km/"
                    "h],車速パルス設定,ウィンカーL,ウィンカーR,ブレーキ")
                      .str();
    }
    header += '\n';
    return header;
}

void AppendDataLine(std::string& out, const CsvLayout& layout, const CsvSample& sample) {
    // Only history data treats time 0 as no time; otherwise 0 is formatted like other times.
    if (layout.history && sample.time == 0) {
        out += "0000/00/00,00:00:00,";
    } else {
        AppendDateTime(out, sample.time);
    }
    AppendDateTime(out, sample.clockTime);
    AppendNumber(out, "%d,", static_cast<int>(SpeedWord(sample.speed, layout.knots)));
    if (layout.accel) {
        for (const int v : {sample.accelX, sample.accelY, sample.accelZ}) {
            out += AccelText(v, "");
            out += ',';
        }
    } else {
        out += ",,,";
    }
    if (layout.gyro) {
        // The comma is written either way, so a sample without the value still fills its column.
        if (sample.hasAux) {
            AppendNumber(out, "%d", int{sample.aux});
        }
        out += ',';
    }
    if (layout.positions) {
        AppendNumber(out, "%f,", sample.latitude);
        AppendNumber(out, "%f,", sample.longitude);
        if (layout.history) {
            AppendNumber(out, "%.1f,", sample.course);
        }
    } else {
        // One comma per skipped cell: latitude and longitude, plus the course in history files.
        out += layout.history ? ",,," : ",,";
    }
    out += FixText(sample.fix).str();
    out += ',';
    out += CsvField(EventField(sample.eventLabels));
    out += ',';
    out += CsvField(sample.cardId);
    out += ',';
    out += CsvField(sample.deviceId);
    if (layout.pulse) {
        // A divisor of 0 would divide by zero below, so the three pulse cells stay empty. With 12
        // pulses, 50 hundredths and divisor 8, the cells are 12.50, 12.5 * 5.65149 / 8 = 8.83, and
        // 8.
        if (layout.pulseDivisor == 0) {
            out += ",,,";
        } else {
            const float count =
                static_cast<float>(sample.pulses) + static_cast<float>(sample.pulseHundredths) * 0.01f;
            AppendNumber(out, ",%0.2f", static_cast<double>(count));
            AppendNumber(out, ",%0.2f",
                         static_cast<double>(count * 5.65149f / static_cast<float>(layout.pulseDivisor)));
            AppendNumber(out, ",%d", int{layout.pulseDivisor});
        }
        // The bits run downwards in header order, left, right, brake: 0xA gives ON,OFF,ON. The
        // first string starts with a comma because the pulse cells end without one.
        out += (sample.signalBits & 0x8) != 0 ? ",ON," : ",OFF,";
        out += (sample.signalBits & 0x4) != 0 ? "ON," : "OFF,";
        out += (sample.signalBits & 0x2) != 0 ? "ON" : "OFF";
    }
    out += '\n';
}

// Both forms are a header row and one data row. countText fills the last column of each: the event
// kind for an event, the event count otherwise.
std::string RecordingSummaryFile(const RecordingSummary& s) {
    std::string out;
    const char* unit = s.knots ? "knot" : "km/h";
    if (s.event) {
        out +=
            CStringFormat(J("日付,発生時刻,平均速度[%s],最高速度[%s],イベント種類\n").GetString(), unit, unit)
                .str();
        AppendDateTime(out, s.eventTime);
        if (s.hasGps) {
            AppendNumber(out, "%0.1f,", static_cast<double>(s.averageSpeed));
            AppendNumber(out, "%d,", s.maxSpeed);
        } else {
            out += ",,";
        }
        out += CsvField(s.countText);
        out += '\n';
        return out;
    }
    out += CStringFormat(J("日付,時刻,運転時間,平均速度[%s],最高速度[%s],%s,イベント回数\n").GetString(),
                         unit, unit, s.knots ? J("航行距離[nm]").GetString() : J("走行距離[km]").GetString())
               .str();
    // The date is that of the end when there is GPS data, else of the start, so a recording across
    // midnight shows a different day in the two cases.
    out += CTime(s.hasGps ? s.end : s.start).Format("%Y/%m/%d,").str();
    out += (CTime(s.start).Format("%H:%M:%S") + J("～") + CTime(s.end).Format("%H:%M:%S,")).str();
    out += CsvField(s.durationText);
    out += ',';
    if (s.hasGps) {
        AppendNumber(out, "%0.1f,", static_cast<double>(s.averageSpeed));
        AppendNumber(out, "%d,", s.maxSpeed);
        if (s.knots) {
            AppendNumber(out, "%.3f,", s.distance * kNauticalMilesPerMetre);
        } else {
            // Distance is held in metres: 12345 gives 12.345 km.
            AppendNumber(out, "%0.3f,", s.distance / 1000.0);
        }
    } else {
        out += ",,,";
    }
    out += CsvField(s.countText);
    out += '\n';
    return out;
}

std::string HistorySummaryFile(const std::vector<TripColumn>& columns,
                               const std::vector<std::vector<CString>>& rows) {
    std::string out;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (c != 0) {
            out += ',';
        }
        out += CsvField(columns[c].label);
    }
    out += '\n';
    for (const std::vector<CString>& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c != 0) {
                out += ',';
            }
            // Works on a copy, since the rows are const. The "---" placeholder is taken out so
            // that the cell is empty in the file; column labels are left as they are.
            CString cell = row[c];
            cell.Replace("---", "");
            out += CsvField(cell);
        }
        out += '\n';
    }
    return out;
}

// Differs from DataFilePath only in the suffix, so both files of one export can share a stamp and
// title.
CString SummaryFilePath(const CString& folder, const CString& stamp, const CString& title) {
    return InFolder(folder, stamp + "_" + title + J("_集計.csv"));
}

CString DataFilePath(const CString& folder, const CString& stamp, const CString& title) {
    return InFolder(folder, stamp + "_" + title + J("_データ.csv"));
}

// Converts the path exactly as CsvFileExists does, so the check and the write refer to the same
// file. On failure, error selects the message in CsvFailureText.
bool WriteCsvFile(const CString& path, const std::string& bytes, SysError& error) {
    return WriteFileAtomic(ToNativePath(path.ToUtf8()), bytes, &error);
}

CString CsvFailureText(const SysError& error) {
    switch (error.status) {
    case SysStatus::WriteProtected:
        return J("SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。");
    case SysStatus::DiskFull:
        return J("保存先の空き容量が不足しています。");
    // Other statuses share one general message.
    default:
        return J("変換に失敗しました。");
    }
}

bool CsvFileExists(const CString& path) {
    return IsRegularFile(ToNativePath(path.ToUtf8()));
}

} // namespace report
