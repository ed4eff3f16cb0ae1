// The four readers of an open recording behind IPlayReader: the columns as views into each
// reader's own storage, and the times, segments and positions as each reader keeps them.
#include "playback/play_readers.h"

#include "platform/core/index_error.h"

#include <algorithm>

namespace {

using Samples = std::vector<CFileLogReader::Sample>;

// A view of one field of the log reader's samples.
template <class T, T (*Field)(const CFileLogReader::Sample&)>
CSampleView<T> LogColumn(const CFileLogReader& reader) {
    // The view refers to the reader's vector and copies no sample; each value is worked out when
    // it is read. Field is a template argument, so the lambda needs no capture and reaches the
    // samples through the source pointer alone. The length is the sample count at the time of the
    // call.
    const Samples& samples = reader.GetSamples();
    return CSampleView<T>(&samples, samples.size(), [](const void* source, std::size_t i) {
        return Field((*static_cast<const Samples*>(source))[i]);
    });
}

// This and the following Log functions are arguments for LogColumn, so each return type must be
// exactly the column's element type.
std::int16_t LogAccelX(const CFileLogReader::Sample& s) {
    return s.accelX;
}
std::int16_t LogAccelY(const CFileLogReader::Sample& s) {
    return s.accelY;
}
std::int16_t LogAccelZ(const CFileLogReader::Sample& s) {
    return s.accelZ;
}
// A sample carries three times. The column uses this one, while the device and GPS clock texts use
// localTime and utcTime.
std::int64_t LogTime(const CFileLogReader::Sample& s) {
    return s.time.GetTime();
}
// The log keeps whole km/h; the column is in hundredths of a metre per second like the others.
DWORD LogSpeed(const CFileLogReader::Sample& s) {
    // One km/h is 1000/36 hundredths of a metre per second, and adding 18, half the divisor,
    // rounds to the nearest: 60 km/h gives 60018 / 36 = 1667, that is 16.67 m/s. Only the low 16
    // bits of the speed count.
    return static_cast<DWORD>((std::uint64_t{s.speed & 0xFFFF} * 1000 + 18) / 36);
}
WORD LogPulses(const CFileLogReader::Sample& s) {
    return s.pulseCount;
}

// A view of one per-frame column of a reader that answers by index (the frame decoder's index, the
// history sequence's indexes).
template <class Reader, class T, T (*Column)(const Reader&, long long)>
CSampleView<T> IndexColumn(const Reader& reader, std::size_t count) {
    // Here the source is the reader itself, and every read calls its accessor with the index. The
    // reader must therefore outlive the view, and the count passed in must not exceed what the
    // accessor can answer.
    return CSampleView<T>(&reader, count, [](const void* source, std::size_t i) {
        return Column(*static_cast<const Reader*>(source), static_cast<long long>(i));
    });
}

template <class T, T (*Column)(const CFrameDecoder&, long long)>
CSampleView<T> DecoderColumn(const CFrameDecoder& decoder) {
    // The length is the decoder's frame count at the time of the call; a view made earlier does
    // not grow with it.
    return IndexColumn<CFrameDecoder, T, Column>(decoder, decoder.GetFrameCount());
}

std::int16_t DecoderAccelX(const CFrameDecoder& d, long long i) {
    return d.GetAccX(i);
}
std::int16_t DecoderAccelY(const CFrameDecoder& d, long long i) {
    return d.GetAccY(i);
}
std::int16_t DecoderAccelZ(const CFrameDecoder& d, long long i) {
    return d.GetAccZ(i);
}
std::int64_t DecoderTime(const CFrameDecoder& d, long long i) {
    return d.GetFrameTime(i).GetTime();
}
// The same 16 bits read as a signed value: 0xFFFF becomes -1.
std::int16_t DecoderWord(const CFrameDecoder& d, long long i) {
    return static_cast<std::int16_t>(d.GetFrameWord(i));
}

// The frame times of the recording reader as 64-bit values.
CSampleView<std::int64_t> TimesOf(const std::vector<CTime>& times) {
    // The vector holds CTime and the column needs plain 64-bit seconds, so each element is
    // converted as it is read instead of being viewed directly.
    return CSampleView<std::int64_t>(&times, times.size(), [](const void* source, std::size_t i) {
        return (*static_cast<const std::vector<CTime>*>(source))[i].GetTime();
    });
}

template <class T, T (*Column)(const CPlaySequence&, long long)>
CSampleView<T> SequenceColumn(const CPlaySequence& sequence) {
    // The length covers the records of the whole joined history, not those of one segment.
    return IndexColumn<CPlaySequence, T, Column>(sequence, sequence.GetCount());
}

std::int16_t SequenceAccelX(const CPlaySequence& s, long long i) {
    return s.GetAccX(i);
}
std::int16_t SequenceAccelY(const CPlaySequence& s, long long i) {
    return s.GetAccY(i);
}
std::int16_t SequenceAccelZ(const CPlaySequence& s, long long i) {
    return s.GetAccZ(i);
}
// The record time is used here, whereas the summary rows take their time from GetDateTime.
std::int64_t SequenceTime(const CPlaySequence& s, long long i) {
    return s.GetRecordTime(i).GetTime();
}
DWORD SequenceSpeed(const CPlaySequence& s, long long i) {
    return static_cast<DWORD>(s.GetSpeed(i));
}
WORD SequencePulses(const CPlaySequence& s, long long i) {
    return s.GetPulseCount(i);
}
std::int16_t SequenceExtra(const CPlaySequence& s, long long i) {
    return s.GetExtraWord(i);
}

// Gives texts such as 2024.03.05 14:07:09, 19 characters like the placeholder below, so both fill
// the same space.
constexpr const char* kClockPattern = "%Y.%m.%d %H:%M:%S";

// Built on the first call and shared from then on; callers that return a CString copy it.
const CString& TimePlaceholder() {
    static const CString text("----.--.-- --:--:--");
    return text;
}

} // namespace

// --- IPlayReader ---

CString IPlayReader::FormatDeviceTime() const {
    // The answer of any reader that does not override it, so a caller need not ask first whether
    // there is a device clock.
    return TimePlaceholder();
}

CString IPlayReader::FormatGpsTime() const {
    return TimePlaceholder();
}

// --- CDecoderPlayReader ---

CSampleView<std::int16_t> CDecoderPlayReader::GetAccelXSamples() const {
    // Each call makes a new view onto the decoder; no samples are copied.
    return DecoderColumn<std::int16_t, DecoderAccelX>(m_decoder);
}

CSampleView<std::int16_t> CDecoderPlayReader::GetAccelYSamples() const {
    return DecoderColumn<std::int16_t, DecoderAccelY>(m_decoder);
}

CSampleView<std::int16_t> CDecoderPlayReader::GetAccelZSamples() const {
    return DecoderColumn<std::int16_t, DecoderAccelZ>(m_decoder);
}

CSampleView<std::int64_t> CDecoderPlayReader::GetFrameTimes() const {
    return DecoderColumn<std::int64_t, DecoderTime>(m_decoder);
}

CSampleView<std::int16_t> CDecoderPlayReader::GetAuxSamples() const {
    // Without the word the view is empty rather than full of zeros, so a caller can tell a missing
    // column from a measured 0.
    return m_decoder.HasPerFrameWord() ? DecoderColumn<std::int16_t, DecoderWord>(m_decoder)
                                       : CSampleView<std::int16_t>();
}

CTime CDecoderPlayReader::GetStartTime() const {
    // Frame 0 is read without looking at the frame count, so this is meant for a recording that
    // has frames.
    return CTime(GetFrameTimes()[0]);
}

CTime CDecoderPlayReader::GetEndTime(DWORD frameCount) const {
    // The count is unsigned, so 0 - 1 would wrap to the largest index; an empty recording gets a
    // default CTime instead.
    return frameCount != 0 ? CTime(GetFrameTimes()[frameCount - 1]) : CTime();
}

CTime CDecoderPlayReader::GetMidTime(DWORD frameCount) const {
    // Integer division: 900 frames give index 450, a single frame gives index 0.
    return CTime(GetFrameTimes()[frameCount / 2]);
}

CString CDecoderPlayReader::FormatRecordTime(WORD index) const {
    // The range check is left to GetAt, while FormatEventLabels below checks the index itself and
    // answers an empty text.
    return m_decoder.GetEventTimes().GetAt(index).Format("%H:%M:%S");
}

std::int64_t CDecoderPlayReader::GetFirstEventTime() const {
    const CUnitArray<CTime>& times = m_decoder.GetEventTimes();
    // The list is tested first, as a recording may have no events; 0 then stands for none.
    return times.GetSize() > 0 ? times.GetAt(0).GetTime() : 0;
}

CString CDecoderPlayReader::FormatEventLabels(WORD index) const {
    return static_cast<int>(index) < m_decoder.GetEventCount() ? m_decoder.FormatEventLabels(index) : CString();
}

DWORD CDecoderPlayReader::GetSummaryRowCount() const {
    // Counted from the speed column of the index, which the rows are filled from, and not from the
    // frame count.
    return static_cast<DWORD>(m_decoder.GetSpeedRaw().size());
}

BYTE CDecoderPlayReader::GetChannelModeBits() const {
    return m_decoder.GetChannelModeBits();
}

bool CDecoderPlayReader::HasPositions() const {
    return m_decoder.HasPosition();
}

void CDecoderPlayReader::GetFirstPosition(double& latitude, double& longitude) const {
    latitude = m_decoder.GetPositionLatitude();
    longitude = m_decoder.GetPositionLongitude();
}

// --- CSequencePlayReader ---

CSampleView<std::int16_t> CSequencePlayReader::GetAccelXSamples() const {
    // The sequence's columns run over all joined logs without a break; the segment methods below
    // tell where each log begins.
    return SequenceColumn<std::int16_t, SequenceAccelX>(m_sequence);
}

CSampleView<std::int16_t> CSequencePlayReader::GetAccelYSamples() const {
    return SequenceColumn<std::int16_t, SequenceAccelY>(m_sequence);
}

CSampleView<std::int16_t> CSequencePlayReader::GetAccelZSamples() const {
    return SequenceColumn<std::int16_t, SequenceAccelZ>(m_sequence);
}

CSampleView<std::int64_t> CSequencePlayReader::GetFrameTimes() const {
    return SequenceColumn<std::int64_t, SequenceTime>(m_sequence);
}

CSampleView<DWORD> CSequencePlayReader::GetSpeedSamples() const {
    return SequenceColumn<DWORD, SequenceSpeed>(m_sequence);
}

CSampleView<WORD> CSequencePlayReader::GetPulseSamples() const {
    return SequenceColumn<WORD, SequencePulses>(m_sequence);
}

CSampleView<std::int16_t> CSequencePlayReader::GetAuxSamples() const {
    // As with the decoder, an empty view means that the history has no such word.
    return m_sequence.HasExtraWord() ? SequenceColumn<std::int16_t, SequenceExtra>(m_sequence)
                                     : CSampleView<std::int16_t>();
}

CTime CSequencePlayReader::GetStartTime() const {
    // The sequence is asked only once it is built; before that the time is a default CTime.
    return m_sequence.IsBuilt() ? m_sequence.GetFirstTime() : CTime();
}

// The frame count goes unused because the sequence knows its own last time.
CTime CSequencePlayReader::GetEndTime(DWORD) const {
    return m_sequence.IsBuilt() ? m_sequence.GetLastTime() : CTime();
}

CTime CSequencePlayReader::GetMidTime(DWORD frameCount) const {
    // Unlike the two times above, this one goes by the frame count passed in: 7 records give index
    // 3.
    return m_sequence.GetRecordTime(frameCount / 2);
}

CString CSequencePlayReader::FormatEventLabels(WORD index) const {
    // For a history the index names a record, not an event, and it is passed on as it is.
    return m_sequence.FormatEventLabels(index);
}

DWORD CSequencePlayReader::GetSummaryRowCount() const {
    return m_sequence.GetCount();
}

WORD CSequencePlayReader::GetSegmentCount() const {
    // One more than the sequence's own count, in line with the file-layout log, whose list
    // includes the end of the last segment: three segments answer 4. An unbuilt sequence answers
    // 0, not 1.
    return m_sequence.IsBuilt() ? static_cast<WORD>(m_sequence.GetSegmentCount() + 1) : 0;
}

DWORD CSequencePlayReader::GetSegmentStartFrame(WORD index) const {
    return static_cast<DWORD>(m_sequence.GetSegmentStart(index));
}

BYTE CSequencePlayReader::GetSegmentKind(WORD index) const {
    // What the interface calls the kind is the segment's rate here.
    return m_sequence.GetSegmentRate(index);
}

std::span<const std::array<std::int32_t, 2>> CSequencePlayReader::GetSegmentRanges() const {
    // The span refers to the sequence's own storage, so there is nothing to refer to until it is
    // built.
    if (!m_sequence.IsBuilt()) {
        return {};
    }
    return m_sequence.GetSegmentRanges();
}

bool CSequencePlayReader::HasPositions() const {
    return m_sequence.HasPosition();
}

void CSequencePlayReader::GetFirstPosition(double& latitude, double& longitude) const {
    latitude = m_sequence.GetFirstLatitude();
    longitude = m_sequence.GetFirstLongitude();
}

CString CSequencePlayReader::FormatDeviceTime() const {
    // The order matters: the current record is asked for only when the sequence is built, and its
    // time only when the record is valid.
    if (!m_sequence.IsBuilt() || !m_sequence.GetCurrentRecord().IsValid()) {
        return TimePlaceholder();
    }
    const CTime clock = m_sequence.GetCurrentRecord().GetTimeStamp().GetTime();
    // A clock of 0 means that the record has no time; formatting it would show a date at the start
    // of the epoch.
    return clock.GetTime() == 0 ? TimePlaceholder() : clock.Format(kClockPattern);
}

CString CSequencePlayReader::FormatGpsTime() const {
    if (!m_sequence.IsBuilt() || !m_sequence.GetCurrentRecord().IsValid()) {
        return TimePlaceholder();
    }
    const CTime gps = m_sequence.GetCurrentRecord().GetGpsTime().GetTime();
    // An empty text says that there is a record but it holds no GPS time; the placeholder above
    // says that there is no record at all.
    return gps.GetTime() == 0 ? CString() : gps.Format(kClockPattern);
}

// --- CFileRecPlayReader ---

CSampleView<std::int16_t> CFileRecPlayReader::GetAccelXSamples() const {
    // The reader's vector already holds the column's element type, so it is viewed directly
    // without an accessor.
    return CSampleView<std::int16_t>::Of(m_reader.GetAccelX());
}

CSampleView<std::int16_t> CFileRecPlayReader::GetAccelYSamples() const {
    return CSampleView<std::int16_t>::Of(m_reader.GetAccelY());
}

CSampleView<std::int16_t> CFileRecPlayReader::GetAccelZSamples() const {
    return CSampleView<std::int16_t>::Of(m_reader.GetAccelZ());
}

CSampleView<std::int64_t> CFileRecPlayReader::GetFrameTimes() const {
    return TimesOf(m_reader.GetFrameTimes());
}

CTime CFileRecPlayReader::GetStartTime() const {
    return CTime(GetFrameTimes()[0]);
}

CTime CFileRecPlayReader::GetEndTime(DWORD frameCount) const {
    // The same guard as in the decoder's adapter: without it a count of 0 would wrap to the
    // largest index.
    return frameCount != 0 ? CTime(GetFrameTimes()[frameCount - 1]) : CTime();
}

CString CFileRecPlayReader::FormatRecordTime(WORD index) const {
    const std::vector<CTime>& times = m_reader.GetEventTimes();
    // Indexing a vector does not check the range, so the CIndexError promised by the interface has
    // to be thrown here.
    if (index >= times.size()) {
        throw CIndexError(index, static_cast<long long>(times.size()));
    }
    return times[index].Format("%H:%M:%S");
}

std::int64_t CFileRecPlayReader::GetFirstEventTime() const {
    const std::vector<CTime>& times = m_reader.GetEventTimes();
    // Calling front on an empty vector is undefined, hence the test; 0 stands for no event.
    return times.empty() ? 0 : times.front().GetTime();
}

CString CFileRecPlayReader::FormatEventLabels(WORD index) const {
    // The number of event times serves as the number of events; an index beyond it gives an empty
    // text, not an exception.
    return index < m_reader.GetEventTimes().size() ? m_reader.FormatEventLabels(index) : CString();
}

DWORD CFileRecPlayReader::GetSummaryRowCount() const {
    // The length of the speed column, the same column GetSummaryRow reads first for this layout.
    return static_cast<DWORD>(m_reader.GetSpeeds().size());
}

bool CFileRecPlayReader::HasPositions() const {
    return m_reader.HasGps();
}

void CFileRecPlayReader::GetFirstPosition(double& latitude, double& longitude) const {
    latitude = m_reader.GetFirstLatitude();
    longitude = m_reader.GetFirstLongitude();
}

// --- CFileLogPlayReader ---

CSampleView<std::int16_t> CFileLogPlayReader::GetAccelXSamples() const {
    return LogColumn<std::int16_t, LogAccelX>(m_reader);
}

CSampleView<std::int16_t> CFileLogPlayReader::GetAccelYSamples() const {
    return LogColumn<std::int16_t, LogAccelY>(m_reader);
}

CSampleView<std::int16_t> CFileLogPlayReader::GetAccelZSamples() const {
    return LogColumn<std::int16_t, LogAccelZ>(m_reader);
}

CSampleView<std::int64_t> CFileLogPlayReader::GetFrameTimes() const {
    return LogColumn<std::int64_t, LogTime>(m_reader);
}

CSampleView<DWORD> CFileLogPlayReader::GetSpeedSamples() const {
    // The only column here with a computed value: LogSpeed turns the log's km/h into the unit the
    // interface names.
    return LogColumn<DWORD, LogSpeed>(m_reader);
}

CSampleView<WORD> CFileLogPlayReader::GetPulseSamples() const {
    return LogColumn<WORD, LogPulses>(m_reader);
}

CTime CFileLogPlayReader::GetStartTime() const {
    return m_reader.GetStartTime();
}

CTime CFileLogPlayReader::GetEndTime(DWORD) const {
    // The log reader keeps its end time itself, so the frame count is not needed.
    return m_reader.GetEndTime();
}

DWORD CFileLogPlayReader::GetSummaryRowCount() const {
    return static_cast<DWORD>(m_reader.GetSamples().size());
}

WORD CFileLogPlayReader::GetSegmentCount() const {
    // Counts boundaries, so the closing one is included: 0, 300, 750 answer 3 for two segments.
    // The cap comes before the cast, since 65536 would otherwise wrap to 0.
    return static_cast<WORD>(std::min<std::size_t>(m_reader.GetLogBoundaries().size(), 0xFFFF));
}

DWORD CFileLogPlayReader::GetSegmentStartFrame(WORD index) const {
    const std::vector<std::int32_t>& starts = m_reader.GetLogBoundaries();
    // The last valid index is the closing boundary: with 0, 300, 750 index 2 gives 750, the end of
    // the history, and index 3 throws.
    if (index >= starts.size()) {
        throw CIndexError(index, static_cast<long long>(starts.size()));
    }
    return static_cast<DWORD>(starts[index]);
}

BYTE CFileLogPlayReader::GetSegmentKind(WORD) const {
    // Every segment of this layout has the same kind, so the index is ignored.
    return 1;
}

bool CFileLogPlayReader::HasPositions() const {
    return m_reader.HasPosition();
}

void CFileLogPlayReader::GetFirstPosition(double& latitude, double& longitude) const {
    latitude = m_reader.GetFirstLatitude();
    longitude = m_reader.GetFirstLongitude();
}

// The sample that the two clock texts below describe, or null when the position is negative or
// past the end. The pointer leads into the reader's vector and must not be kept beyond the life of
// its samples.
const CFileLogReader::Sample* CFileLogPlayReader::CurrentSample() const {
    const Samples& samples = m_reader.GetSamples();
    // The negative case is tested before the cast to an unsigned type.
    if (m_currentSample < 0 || static_cast<std::size_t>(m_currentSample) >= samples.size()) {
        return nullptr;
    }
    return &samples[static_cast<std::size_t>(m_currentSample)];
}

CString CFileLogPlayReader::FormatDeviceTime() const {
    const CFileLogReader::Sample* sample = CurrentSample();
    // The local time is formatted whatever its value; only a missing sample gives the placeholder.
    return sample != nullptr ? sample->localTime.Format(kClockPattern) : TimePlaceholder();
}

CString CFileLogPlayReader::FormatGpsTime() const {
    const CFileLogReader::Sample* sample = CurrentSample();
    if (sample == nullptr) {
        return TimePlaceholder();
    }
    // A UTC time of 0 means the sample holds no GPS time and gives an empty text, as in the
    // sequence's adapter.
    return sample->utcTime.GetTime() == 0 ? CString() : sample->utcTime.Format(kClockPattern);
}
