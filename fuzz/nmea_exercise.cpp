/*
 * Splits the input into lines and gives each to two records: one takes the full line parser, the
 * other the quick readers. After the last line, the first record derives its position and times
 * and is written back as sentences. Nothing is compared; the calls only have to survive.
 */
#include "fuzz/input_exercises.h"

#include "loading/nmea_record.h"

#include <string>
#include <string_view>

namespace fuzzing {

void ExerciseNmea(std::span<const std::uint8_t> data) {
    const std::string_view text(reinterpret_cast<const char*>(data.data()), data.size());
    CNmeaRecord record;
    CNmeaRecord quick;
    std::uint32_t tag = 0;
    std::size_t start = 0;
    // The bound is inclusive, so an empty input still yields one empty line, as does the end after
    // a final newline.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const CString cline(line);
        // A refused line resets the record, so later lines do not build on what it left; the tag
        // still advances.
        if (!record.ParseLine(cline, ++tag)) {
            record.ResetForLoad();
        }
        quick.ReadQldrlTime(cline);
        quick.ParseQldrl3Texts(cline);
        quick.ParseQldrl(cline, tag);
        const std::size_t star = line.find('*');
        if (star != std::string_view::npos) {
            CNmeaRecord::GetChecksumText(line, star);
        }
        CString field;
        // Each call returns where the next field starts; a negative result or the line's end stops
        // the loop.
        for (int at = 0; at >= 0 && at < static_cast<int>(line.size());) {
            at = CNmeaRecord::ExtractField(line, at, field);
        }
        start = end + 1;
    }
    record.SetPositionFromNmea();
    record.SetSampleTimeFromQldrl();
    record.SetUtcTimeFromRmc();
    std::string out;
    record.WriteQldrl3(out);
    record.WriteQldrl(out);
    record.WriteGpgga(out);
    record.WriteGpgsv(out);
    record.WriteGprmc(out);
    record.WriteQldrl2(out);
}

} // namespace fuzzing
