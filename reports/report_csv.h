// The report CSV files: code page 932 text, comma-separated, one line feed after each line, no
// byte-order mark. A field that holds a comma, a double quote or a line feed is quoted with its
// quotes doubled; every other field is written as it is. The lines are built here from plain
// values, so that the recording report and the history report write the same fields alike; the
// files are written whole under a temporary name and take their place only when complete.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/status.h"
#include "platform/core/types.h"
#include "reports/report_texts.h"

#include <cstdint>
#include <string>
#include <vector>

namespace report {

// One sample of a data file.
struct CsvSample {
    std::int64_t time = 0;      // recordings: the sample's time; history: its GPS time
    std::int64_t clockTime = 0; // the recorder's clock
    DWORD speed = 0;            // hundredths of a metre a second
    std::int16_t accelX = 0;
    std::int16_t accelY = 0;
    std::int16_t accelZ = 0;
    bool hasAux = false;
    std::int16_t aux = 0;
    double latitude = 0.0;
    double longitude = 0.0;
    double course = 0.0;
    BYTE fix = 0;
    CString eventLabels; // "[衝撃], [急ハンドル]" or empty
    CString cardId;
    CString deviceId;
    WORD pulses = 0;
    BYTE pulseHundredths = 0;
    BYTE signalBits = 0; // bit 0x8 left turn lamp, 0x4 right, 0x2 brake
};

// What decides the columns of a data file.
struct CsvLayout {
    bool history = false;
    bool knots = false;
    bool accel = true;      // model code bit 0x1
    bool gyro = false;      // the gyro column
    bool positions = false; // the positions are written
    bool pulse = false;     // model code bit 0x8
    BYTE pulseDivisor = 1;
};

// A field with its comma, quoted where it must be.
std::string CsvField(const CString& text);
// The event field: labels without brackets, their commas as slashes.
CString EventField(const CString& labels);
// The GPS fix texts.
CString FixText(BYTE fix);

std::string DataHeader(const CsvLayout& layout);
void AppendDataLine(std::string& out, const CsvLayout& layout, const CsvSample& sample);

// Summary files of the recording reports.
struct RecordingSummary {
    bool event = false;
    bool knots = false;
    bool hasGps = false;
    std::int64_t start = 0;
    std::int64_t end = 0;
    std::int64_t eventTime = 0; // the first event, or the start without one
    CString durationText;
    float averageSpeed = 0.0f;
    int maxSpeed = 0;
    double distance = 0.0;
    CString countText; // the number of events, or the event kind
};
std::string RecordingSummaryFile(const RecordingSummary& summary);
// The summary file of the history report: the table's header and its items, every "---" left out.
std::string HistorySummaryFile(const std::vector<TripColumn>& columns,
                               const std::vector<std::vector<CString>>& rows);

// The file names in folder: "<stamp>_<title>_集計.csv" and "_データ.csv".
CString SummaryFilePath(const CString& folder, const CString& stamp, const CString& title);
CString DataFilePath(const CString& folder, const CString& stamp, const CString& title);

// Writes bytes whole in place of path (a temporary file renamed when complete); the old file
// stays when anything fails.
bool WriteCsvFile(const CString& path, const std::string& bytes, SysError& error);
// The caption of the messages of the CSV output (asking to overwrite, failure, completion).
inline constexpr const char* kCsvCaption = "CSV出力";
// The message of a failed CSV write: write protection, a full disk, or any other failure.
CString CsvFailureText(const SysError& error);
// An existing file (not a folder) at path.
bool CsvFileExists(const CString& path);

} // namespace report
