/*
 * Reads one GPS log from start to end and condenses it into a list entry: time span, sample count,
 * head texts and the recordings its samples touch. ReadLogFile picks the normal or event start
 * times by the kind of each sample, StartsPassed counts the starts not later than the sample, and
 * AddRecordingOfStart turns that count into a recording path.
 */
#include "loading/file_log_item.h"

#include "loading/file_layout_names.h"
#include "loading/nmea_record.h"
#include "platform/core/text_file.h"

#include <algorithm>

namespace {

// The number of start times not later than t: a binary search when the starts ascend.
std::size_t StartsPassed(CTime t, std::span<const FileStartTime> files, bool ascending) {
    if (ascending) {
        // With starts 10:00, 10:05 and 10:10, a sample at 10:05 gives 2 and so belongs to
        // files[1]: a sample at the exact start falls into the recording that begins there.
        return static_cast<std::size_t>(
            std::upper_bound(files.begin(), files.end(), t,
                             [](CTime value, const FileStartTime& file) { return value < file.start; }) -
            files.begin());
    }
    // In an unsorted list the walk ends at the first later start, even when earlier starts follow
    // it.
    std::size_t passed = 0;
    while (passed < files.size() && t >= files[passed].start) {
        ++passed;
    }
    return passed;
}

bool Ascending(std::span<const FileStartTime> files) {
    return std::is_sorted(files.begin(), files.end(),
                          [](const FileStartTime& a, const FileStartTime& b) { return a.start < b.start; });
}

} // namespace

bool CFileLogItem::AddRecordingOfStart(std::size_t passed, std::span<const FileStartTime> files) {
    if (passed == 0) {
        return false;
    }
    const FileStartTime& file = files[passed - 1];
    const CString base = WithoutExtension(file.indexPath);
    // The last name added is compared first, because neighbouring samples tend to fall into the
    // same recording.
    const bool listed = (!recordings.IsEmpty() && recordings[recordings.GetUpperBound()] == base) ||
                        std::find(recordings.begin(), recordings.end(), base) != recordings.end();
    if (!listed && file.start.GetTime() != 0) {
        recordings.Add(base);
    }
    return true;
}

bool CFileLogItem::AddRecordingForTime(CTime sampleTime, std::span<const FileStartTime> files) {
    return AddRecordingOfStart(StartsPassed(sampleTime, files, false), files);
}

void CFileLogItem::ReadLogFile(const CString& logPath, std::span<const FileStartTime> normalFiles,
                               std::span<const FileStartTime> eventFiles) {
    path = logPath;
    CTextReader reader;
    if (!reader.Open(NativeFilePath(logPath))) {
        return;
    }
    // The order is tested once here, so that the sample loop does not scan the lists again for
    // each line.
    const bool normalAscending = Ascending(normalFiles);
    const bool eventAscending = Ascending(eventFiles);
    sampleCount = 0;
    CNmeaRecord nmea;
    bool first = true;
    std::string line;
    while (reader.ReadLine(line)) {
        const CString text(line);
        // The texts are taken before the time test, since that test skips lines that are not
        // samples.
        nmea.ParseQldrl3Texts(text);
        if (!nmea.ReadQldrlTime(text)) {
            continue;
        }
        const CTime t = nmea.GetSampleTime();
        if (first) {
            firstTime = t;
            first = false;
        }
        lastTime = t;
        std::span<const FileStartTime> files;
        bool ascending = true;
        const bool haveNormal = !normalFiles.empty();
        const bool haveEvent = !eventFiles.empty();
        // A kind 2 sample with normal files but no event files matches neither branch; it is
        // counted but adds no recording.
        if ((nmea.GetKind() == 1 && haveNormal)) {
            files = normalFiles;
            ascending = normalAscending;
        } else if ((nmea.GetKind() == 1 || nmea.GetKind() == 2 || !haveNormal) && haveEvent) {
            files = eventFiles;
            ascending = eventAscending;
        }
        if (!files.empty()) {
            AddRecordingOfStart(StartsPassed(t, files, ascending), files);
        }
        ++sampleCount;
    }
    text1 = CString::FromUtf8(nmea.Field(NmeaField::FirstText).str());
    text2 = CString::FromUtf8(nmea.Field(NmeaField::SecondText).str());
    // The added second covers the last sample: 10:00:00 to 10:00:59 is 60 seconds.
    length = (lastTime - firstTime).GetTotalSeconds() + 1;
}
