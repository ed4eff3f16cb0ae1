// The drive summaries of CPlayData for the reports: the figures of the open recording (from the
// frame decoder's complete index or the file-layout recording reader) and of the open history
// (per segment of the raw-layout sequence or of the file-layout log reader), with access to the
// per-frame data they were made from.
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"
#include "playback/play_reader.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Result of a summary that ran to its end. Any other value a summary hands back is the code of the
// step that stopped it: the indexing, the cancel poll or the sequence.
constexpr BYTE kDone = 1;

// The largest absolute acceleration of a frame.
int LargestAcceleration(std::int16_t x, std::int16_t y, std::int16_t z) {
    // Widened to int, so -32768 has the magnitude 32768, which 16 bits with a sign could not hold.
    // The axes -300, 120 and 40 give 300.
    return std::max({std::abs(int{x}), std::abs(int{y}), std::abs(int{z})});
}

// Reads a column that may be shorter than the row count: past its end the answer is a default
// value (0 for numbers) instead of a read outside the vector.
template <class T> T ValueAt(const std::vector<T>& values, DWORD i) {
    return i < values.size() ? values[i] : T{};
}

} // namespace

// Also shuts the getters below: without m_bSumValid the row count is 0, so GetSummaryRow refuses
// every index, and without m_bLogSumValid every event count is 0.
void CPlayData::ClearSummaries() {
    // The figures stay until the next summary; the data they point into goes with the recording.
    m_bSumValid = 0;
    m_bLogSumValid = 0;
    m_nSumType = 0;
    // Clearing alone would keep the capacity; the shrink asks for the memory back as well.
    m_segmentFigures.clear();
    m_segmentFigures.shrink_to_fit();
}

// The new figures replace the old ones only once the index is complete. If indexing stops early,
// its code is returned and the summary, its flag and its type stay as they were.
BYTE CPlayData::SummarizeRecordingRaw() {
    const BYTE indexed = m_decoder.IndexRecordingData(m_hOwner);
    if (indexed != kDone) {
        return indexed;
    }
    const DriveSummary figures = SummarizeRecording(m_decoder, m_nSpeedUnit, m_bAuxTrace != 0);
    m_summary = figures;
    m_bSumValid = 1;
    // The type is kept beside the figures because GetSummaryRowCount and GetSummaryRow choose
    // their source by it.
    m_nSumType = static_cast<BYTE>(kFamilyRaw | m_nListKind);
    if (figures.hasPosition) {
        m_nPosFlags |= kPosMoved;
    }
    return kDone;
}

BYTE CPlayData::SummarizeRecordingFile() {
    const CFileRecReader& reader = m_fileRecReader;
    const std::vector<std::uint32_t>& speeds = reader.GetSpeeds();
    // The loop indexes six vectors without a check, so it ends with the shortest of them or with
    // the frame count, whichever is less: 900 frames with 898 values in one column give 898
    // passes.
    const DWORD frames = std::min<DWORD>(
        m_nFrameCount, static_cast<DWORD>(std::min({speeds.size(), reader.GetLatitudes().size(),
                                                    reader.GetLongitudes().size(), reader.GetAccelX().size(),
                                                    reader.GetAccelY().size(), reader.GetAccelZ().size()})));
    m_bSumValid = 1;
    m_nSumType = static_cast<BYTE>(kFamilyFile | m_nListKind);
    // Both are running totals kept in the summary itself, so they must start from 0 or the
    // previous summary would be counted in.
    m_summary.maxSpeed = 0;
    m_summary.distance = 0.0;
    CPositionTrack track;
    std::uint64_t speedSum = 0;
    int maxAcceleration = 0;
    for (DWORD i = 0; i < frames; ++i) {
        // Polled once per frame so a long recording can be cancelled; the poll's code becomes the
        // result.
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        // The reader's speeds are whole km/h, taken as they are.
        speedSum += speeds[i];
        // Capped before narrowing to WORD: a speed of 70000 counts as 65535, where a bare cast
        // would wrap it to 4464.
        m_summary.maxSpeed = static_cast<WORD>(
            std::max<std::uint32_t>(m_summary.maxSpeed, std::min<std::uint32_t>(speeds[i], 0xFFFF)));
        // Kept in the reader's raw units during the loop; only the final maximum is converted to
        // G.
        maxAcceleration =
            std::max(maxAcceleration, LargestAcceleration(reader.GetAccelX()[i], reader.GetAccelY()[i],
                                                          reader.GetAccelZ()[i]));
        m_summary.distance += track.Add(reader.GetLatitudes()[i], reader.GetLongitudes()[i]);
    }
    m_summary.hasPosition = reader.HasGps();
    if (m_summary.hasPosition) {
        m_nPosFlags |= kPosMoved;
    }
    track.Finish(m_summary);
    // A recording without frames has no average: 0, not a quotient of nothing.
    m_summary.averageSpeed =
        m_nFrameCount != 0 ? static_cast<float>(speedSum) / static_cast<float>(m_nFrameCount) : 0.0f;
    m_summary.maxG = WholeGUpwards(maxAcceleration);
    return kDone;
}

// SummarizeSequence fills the figures per segment and the totals in one call; its result goes back
// unchanged if it is not kDone.
BYTE CPlayData::SummarizeLogRaw() {
    m_bSumValid = 1;
    m_bLogSumValid = 1;
    m_nSumType = kTypeRawLog;
    // The segments are the sequence's own: ticks changed after the history was opened do not
    // count.
    const int result = SummarizeSequence(m_sequence, m_nSpeedUnit, m_segmentFigures, m_summary);
    if (result != kDone) {
        return static_cast<BYTE>(result);
    }
    if (m_sequence.HasPosition()) {
        m_nPosFlags |= kPosMoved;
    }
    return kDone;
}

BYTE CPlayData::SummarizeLogFile() {
    const CFileLogReader& reader = m_fileLogReader;
    const std::vector<CFileLogReader::Sample>& samples = reader.GetSamples();
    // The list has one entry more than there are segments: segment c runs from bounds[c] up to,
    // but not including, bounds[c + 1]. The bounds 0, 300, 750 make two segments, samples 0 to 299
    // and 300 to 749.
    const std::vector<std::int32_t>& bounds = reader.GetLogBoundaries();
    // The segments are the log reader's own, whatever the list's ticks say now.
    const std::size_t segments = bounds.empty() ? 0 : bounds.size() - 1;
    m_bSumValid = 1;
    m_bLogSumValid = 1;
    m_nSumType = kTypeFileLog;
    // Sized before the loop and not changed in it, so the reference taken to each segment stays
    // valid.
    m_segmentFigures.assign(segments, SegmentFigures{});
    m_summary.maxSpeed = 0;
    m_summary.distance = 0.0;
    CPositionTrack track;
    double averageSum = 0.0;
    for (std::size_t c = 0; c < segments; ++c) {
        SegmentFigures& segment = m_segmentFigures[c];
        // A negative bound is raised to 0 before the cast, which would turn it into a huge index,
        // and the end is held to the sample count. A segment whose start is not below its end has
        // no passes and keeps distance 0.
        const auto first = static_cast<std::size_t>(std::max(bounds[c], 0));
        const auto end = std::min(static_cast<std::size_t>(std::max(bounds[c + 1], 0)), samples.size());
        // One track serves all segments, so it is told of each new one before that segment's first
        // position.
        track.NewSegment();
        for (std::size_t i = first; i < end; ++i) {
            if (const int poll = PollCancelMessage(); poll != kPollContinue) {
                return static_cast<BYTE>(poll);
            }
            segment.distance += track.Add(samples[i].latitude, samples[i].longitude);
        }
        // Maximum and average come from the reader's lists per segment, not from the samples; only
        // the distance is added up here. A list that is too short gives 0.
        segment.maxSpeed = ValueAt(reader.GetMaxSpeeds(), static_cast<DWORD>(c));
        segment.averageSpeed = ValueAt(reader.GetAverageSpeeds(), static_cast<DWORD>(c));
        m_summary.distance += segment.distance;
        averageSum += segment.averageSpeed;
        m_summary.maxSpeed = std::max(m_summary.maxSpeed, segment.maxSpeed);
    }
    m_summary.hasPosition = reader.HasPosition();
    if (m_summary.hasPosition) {
        m_nPosFlags |= kPosMoved;
    }
    track.Finish(m_summary);
    // The mean of the segment averages, each with the same weight whatever its length: averages of
    // 40 and 60 give 50 even if one log is far longer. No segments give 0.
    m_summary.averageSpeed =
        segments != 0 ? static_cast<float>(averageSum / static_cast<double>(segments)) : 0.0f;
    return kDone;
}

// Counts exist for log summaries only; a recording's summary, a segment outside the figures or an
// unknown kind gives 0.
WORD CPlayData::GetSummaryEventCount(int kind, int segment) const {
    if (m_bLogSumValid == 0 || segment < 0 || static_cast<std::size_t>(segment) >= m_segmentFigures.size() ||
        kind < 0 || kind >= CPlaySequence::kEventKinds) {
        return 0;
    }
    if (m_nSumType == kTypeRawLog) {
        return static_cast<WORD>(m_sequence.GetSegmentEventCount(kind, segment));
    }
    // The log reader takes the segment first and the kind second, the reverse of the sequence's
    // order above.
    return m_fileLogReader.GetEventCount(segment, kind);
}

DWORD CPlayData::GetSummaryRowCount() const {
    // Asks the reader the summary was made from, by the type stored with it.
    return m_bSumValid != 0 ? ReaderOf(m_nSumType).GetSummaryRowCount() : 0;
}

// On false the caller's row is left untouched.
bool CPlayData::GetSummaryRow(DWORD index, SummaryRow& row) const {
    if (index >= GetSummaryRowCount()) {
        return false;
    }
    // No branch fills every field, so the row is reset first; otherwise a reused row would keep,
    // for example, the GPS time of an earlier call.
    row = SummaryRow{};
    if (IsRawRecording(m_nSumType)) {
        const CFrameDecoder& d = m_decoder;
        // The row count is the length of this speed column; the other columns are read through
        // ValueAt in case they are shorter.
        row.speed = ValueAt(d.GetSpeedRaw(), index);
        row.latitude = ValueAt(d.GetLatitudes(), index);
        row.longitude = ValueAt(d.GetLongitudes(), index);
        row.time = ValueAt(d.GetClockTimes(), index);
        row.text24 = ValueAt(d.GetTexts24(), index);
        row.text10 = ValueAt(d.GetTexts10(), index);
        row.gpsState = ValueAt(d.GetFixStates(), index);
        row.valueA = ValueAt(d.GetBytes58(), index);
        row.valueB = static_cast<WORD>(ValueAt(d.GetShorts59(), index));
        row.valueC = ValueAt(d.GetBytes61(), index);
    } else if (IsFileRecording(m_nSumType)) {
        const CFileRecReader& r = m_fileRecReader;
        row.speed = ValueAt(r.GetSpeeds(), index);
        row.latitude = ValueAt(r.GetLatitudes(), index);
        row.longitude = ValueAt(r.GetLongitudes(), index);
        row.time = ValueAt(r.GetFrameTimes(), index).GetTime();
        row.text24 = ValueAt(r.GetTrailerTextsA(), index);
        row.text10 = ValueAt(r.GetTrailerTextsB(), index);
        row.gpsState = ValueAt(r.GetGpsFlags(), index);
    } else if (m_nSumType == kTypeRawLog) {
        const CPlaySequence& s = m_sequence;
        row.speed = static_cast<DWORD>(s.GetSpeed(index));
        row.latitude = s.GetLatitude(index);
        row.longitude = s.GetLongitude(index);
        row.time = s.GetDateTime(index).GetTime();
        row.gpsTime = s.GetGpsTime(index).GetTime();
        row.text24 = s.GetText24(index);
        row.text10 = s.GetText10(index);
        row.gpsState = s.GetGpsState(index);
        row.valueA = s.GetByte168(index);
        row.valueB = s.GetPulseCount(index);
        row.valueC = s.GetByte171(index);
        row.cached = s.GetCachedValue(index);
        row.course = s.GetCourse(index);
    } else {
        // The remaining type is the file-layout log. Its row count is the number of samples, so
        // the check at the top already keeps this index in range.
        const CFileLogReader::Sample& sample = m_fileLogReader.GetSamples()[index];
        // Still in the log's whole km/h, unlike the speed column of the log's adapter, which
        // converts it.
        row.speed = sample.speed;
        row.latitude = sample.latitude;
        row.longitude = sample.longitude;
        row.time = sample.localTime.GetTime();
        row.gpsTime = sample.utcTime.GetTime();
        row.text24 = sample.firstText;
        row.text10 = sample.secondText;
        row.gpsState = sample.gpsFlag;
        row.course = sample.course;
    }
    return true;
}
