// The per-frame columns, times and segments of CPlayData's open recording by type code: each
// answered by the reader that serves the type (the frame decoder for 0x10-0x12, the recording
// reader for 0x21 and 0x22, the log reader for 0x24, the history sequence for 0x14).
#include "platform/core/index_error.h"
#include "playback/play_data.h"

namespace {

using Samples = std::vector<CFileLogReader::Sample>;

// A view of one field of the log reader's samples.
template <class T, T (*Field)(const CFileLogReader::Sample&)>
CSampleView<T> LogColumn(const CFileLogReader& reader) {
    const Samples& samples = reader.GetSamples();
    return CSampleView<T>(&samples, samples.size(), [](const void* source, std::size_t i) {
        return Field((*static_cast<const Samples*>(source))[i]);
    });
}

std::int16_t LogAccelX(const CFileLogReader::Sample& s) {
    return s.accelX;
}
std::int16_t LogAccelY(const CFileLogReader::Sample& s) {
    return s.accelY;
}
std::int16_t LogAccelZ(const CFileLogReader::Sample& s) {
    return s.accelZ;
}
std::int64_t LogTime(const CFileLogReader::Sample& s) {
    return s.time.GetTime();
}
// The log keeps whole km/h; the column is in hundredths of a metre per second like the others.
DWORD LogSpeed(const CFileLogReader::Sample& s) {
    return static_cast<DWORD>((std::uint64_t{s.speed & 0xFFFF} * 1000 + 18) / 36);
}
WORD LogPulses(const CFileLogReader::Sample& s) {
    return s.pulseCount;
}

// A view of one per-frame column of a reader that answers by index (the frame decoder's index, the
// history sequence's indexes).
template <class Reader, class T, T (*Column)(const Reader&, long long)>
CSampleView<T> IndexColumn(const Reader& reader, std::size_t count) {
    return CSampleView<T>(&reader, count, [](const void* source, std::size_t i) {
        return Column(*static_cast<const Reader*>(source), static_cast<long long>(i));
    });
}

template <class T, T (*Column)(const CFrameDecoder&, long long)>
CSampleView<T> DecoderColumn(const CFrameDecoder& decoder) {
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
std::int16_t DecoderWord(const CFrameDecoder& d, long long i) {
    return static_cast<std::int16_t>(d.GetFrameWord(i));
}

// The frame times of the recording reader as 64-bit values.
CSampleView<std::int64_t> TimesOf(const std::vector<CTime>& times) {
    return CSampleView<std::int64_t>(&times, times.size(), [](const void* source, std::size_t i) {
        return (*static_cast<const std::vector<CTime>*>(source))[i].GetTime();
    });
}

template <class T, T (*Column)(const CPlaySequence&, long long)>
CSampleView<T> SequenceColumn(const CPlaySequence& sequence) {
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

constexpr const char* kClockPattern = "%Y.%m.%d %H:%M:%S";

const CString& TimePlaceholder() {
    static const CString text("----.--.-- --:--:--");
    return text;
}

} // namespace

CSampleView<std::int16_t> CPlayData::GetAccelXSamples(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<std::int16_t, SequenceAccelX>(m_sequence);
    }
    if (IsRawRecording(type)) {
        return DecoderColumn<std::int16_t, DecoderAccelX>(m_decoder);
    }
    if (IsFileRecording(type)) {
        return CSampleView<std::int16_t>::Of(m_fileRecReader.GetAccelX());
    }
    return type == kTypeFileLog ? LogColumn<std::int16_t, LogAccelX>(m_fileLogReader)
                                : CSampleView<std::int16_t>();
}

CSampleView<std::int16_t> CPlayData::GetAccelYSamples(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<std::int16_t, SequenceAccelY>(m_sequence);
    }
    if (IsRawRecording(type)) {
        return DecoderColumn<std::int16_t, DecoderAccelY>(m_decoder);
    }
    if (IsFileRecording(type)) {
        return CSampleView<std::int16_t>::Of(m_fileRecReader.GetAccelY());
    }
    return type == kTypeFileLog ? LogColumn<std::int16_t, LogAccelY>(m_fileLogReader)
                                : CSampleView<std::int16_t>();
}

CSampleView<std::int16_t> CPlayData::GetAccelZSamples(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<std::int16_t, SequenceAccelZ>(m_sequence);
    }
    if (IsRawRecording(type)) {
        return DecoderColumn<std::int16_t, DecoderAccelZ>(m_decoder);
    }
    if (IsFileRecording(type)) {
        return CSampleView<std::int16_t>::Of(m_fileRecReader.GetAccelZ());
    }
    return type == kTypeFileLog ? LogColumn<std::int16_t, LogAccelZ>(m_fileLogReader)
                                : CSampleView<std::int16_t>();
}

CSampleView<std::int64_t> CPlayData::GetFrameTimes(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<std::int64_t, SequenceTime>(m_sequence);
    }
    if (IsRawRecording(type)) {
        return DecoderColumn<std::int64_t, DecoderTime>(m_decoder);
    }
    if (IsFileRecording(type)) {
        return TimesOf(m_fileRecReader.GetFrameTimes());
    }
    return type == kTypeFileLog ? LogColumn<std::int64_t, LogTime>(m_fileLogReader)
                                : CSampleView<std::int64_t>();
}

CSampleView<DWORD> CPlayData::GetSpeedSamples(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<DWORD, SequenceSpeed>(m_sequence);
    }
    return type == kTypeFileLog ? LogColumn<DWORD, LogSpeed>(m_fileLogReader) : CSampleView<DWORD>();
}

CSampleView<WORD> CPlayData::GetPulseSamples(BYTE type) const {
    if (type == kTypeRawLog) {
        return SequenceColumn<WORD, SequencePulses>(m_sequence);
    }
    return type == kTypeFileLog ? LogColumn<WORD, LogPulses>(m_fileLogReader) : CSampleView<WORD>();
}

CSampleView<std::int16_t> CPlayData::GetAuxSamples(BYTE type) const {
    if (type == kTypeRawLog && m_sequence.HasExtraWord()) {
        return SequenceColumn<std::int16_t, SequenceExtra>(m_sequence);
    }
    if (IsRawRecording(type) && m_decoder.HasPerFrameWord()) {
        return DecoderColumn<std::int16_t, DecoderWord>(m_decoder);
    }
    return CSampleView<std::int16_t>();
}

CTime CPlayData::GetStartTime(BYTE type) const {
    if (type == kTypeRawLog) {
        return m_sequence.IsBuilt() ? m_sequence.GetFirstTime() : CTime();
    }
    if (IsRawRecording(type) || IsFileRecording(type)) {
        return CTime(GetFrameTimes(type)[0]);
    }
    return type == kTypeFileLog ? m_fileLogReader.GetStartTime() : CTime();
}

CTime CPlayData::GetEndTime(BYTE type) const {
    if (type == kTypeRawLog) {
        return m_sequence.IsBuilt() ? m_sequence.GetLastTime() : CTime();
    }
    if ((IsRawRecording(type) || IsFileRecording(type)) && m_nFrameCount != 0) {
        return CTime(GetFrameTimes(type)[m_nFrameCount - 1]);
    }
    return type == kTypeFileLog ? m_fileLogReader.GetEndTime() : CTime();
}

CTime CPlayData::GetMidTime(BYTE type) const {
    if (type == kTypeRawLog) {
        return m_sequence.GetRecordTime(m_nFrameCount / 2);
    }
    if (IsRawRecording(type)) {
        return CTime(GetFrameTimes(type)[m_nFrameCount / 2]);
    }
    return GetEndTime(type);
}

CString CPlayData::FormatRecordTime(WORD index, BYTE type) const {
    if (IsRawRecording(type)) {
        return m_decoder.GetEventTimes().GetAt(index).Format("%H:%M:%S");
    }
    if (IsFileRecording(type)) {
        const std::vector<CTime>& times = m_fileRecReader.GetEventTimes();
        if (index >= times.size()) {
            throw CIndexError(index, static_cast<long long>(times.size()));
        }
        return times[index].Format("%H:%M:%S");
    }
    return CString();
}

WORD CPlayData::GetSegmentCount(BYTE type) const {
    if (type == kTypeRawLog) {
        // The starts of the segments and, last, the index count.
        return m_sequence.IsBuilt() ? static_cast<WORD>(m_sequence.GetSegmentCount() + 1) : 0;
    }
    if (type != kTypeFileLog) {
        return 0;
    }
    return static_cast<WORD>(std::min<std::size_t>(m_fileLogReader.GetLogBoundaries().size(), 0xFFFF));
}

DWORD CPlayData::GetSegmentStartFrame(WORD index, BYTE type) const {
    if (type == kTypeRawLog) {
        return static_cast<DWORD>(m_sequence.GetSegmentStart(index));
    }
    if (type != kTypeFileLog) {
        return 0;
    }
    const std::vector<std::int32_t>& starts = m_fileLogReader.GetLogBoundaries();
    if (index >= starts.size()) {
        throw CIndexError(index, static_cast<long long>(starts.size()));
    }
    return static_cast<DWORD>(starts[index]);
}

BYTE CPlayData::GetSegmentKind(WORD index, BYTE type) const {
    if (type == kTypeRawLog) {
        return m_sequence.GetSegmentRate(index);
    }
    return type == kTypeFileLog ? 1 : 0;
}

WORD CPlayData::GetLastSegmentIndex(BYTE type) const {
    // Only the raw-layout sequence keeps segments with a last index; the normal and event lists
    // answer the sequence's too, as the history's graph reads it whichever list is shown.
    if (type == kTypeRawLog || type == kTypeRawNormal || type == kTypeRawEvent) {
        return m_sequence.GetSegmentCount();
    }
    return 0;
}

std::span<const std::array<std::int32_t, 2>> CPlayData::GetSegmentRanges(BYTE type) const {
    if (type != kTypeRawLog || !m_sequence.IsBuilt()) {
        return {};
    }
    return m_sequence.GetSegmentRanges();
}

BYTE CPlayData::GetChannelModeBits(BYTE type) const {
    return IsRawRecording(type) ? m_decoder.GetChannelModeBits() : 0;
}

bool CPlayData::HasPositions(BYTE type) const {
    if (IsRawRecording(type)) {
        return m_decoder.HasPosition();
    }
    if (type == kTypeRawLog) {
        return m_sequence.HasPosition();
    }
    if (IsFileRecording(type)) {
        return m_fileRecReader.HasGps();
    }
    return type == kTypeFileLog && m_fileLogReader.HasPosition();
}

bool CPlayData::CheckPositionData(BYTE type) {
    if (!IsRawRecording(type) && type != kTypeRawLog && !IsFileRecording(type) && type != kTypeFileLog) {
        return false;
    }
    if (HasPositions(type)) {
        m_nPosFlags |= kPosHasData;
    }
    return true;
}

bool CPlayData::LoadFirstPosition(BYTE type) {
    if (IsRawRecording(type)) {
        m_dLatitude = m_decoder.GetPositionLatitude();
        m_dLongitude = m_decoder.GetPositionLongitude();
    } else if (type == kTypeRawLog) {
        m_dLatitude = m_sequence.GetFirstLatitude();
        m_dLongitude = m_sequence.GetFirstLongitude();
    } else if (IsFileRecording(type)) {
        m_dLatitude = m_fileRecReader.GetFirstLatitude();
        m_dLongitude = m_fileRecReader.GetFirstLongitude();
    } else if (type == kTypeFileLog) {
        m_dLatitude = m_fileLogReader.GetFirstLatitude();
        m_dLongitude = m_fileLogReader.GetFirstLongitude();
    } else {
        return false;
    }
    return true;
}

CString CPlayData::FormatDeviceTime(BYTE type) const {
    if (type == kTypeRawLog) {
        // The recorder's clock of the record read last (its year counts from 2000).
        if (!m_sequence.IsBuilt() || !m_sequence.GetCurrentRecord().IsValid()) {
            return TimePlaceholder();
        }
        const CTime clock = m_sequence.GetCurrentRecord().GetTimeStamp().GetTime();
        return clock.GetTime() == 0 ? TimePlaceholder() : clock.Format(kClockPattern);
    }
    const Samples& samples = m_fileLogReader.GetSamples();
    if (type != kTypeFileLog || m_nLogSample < 0 ||
        static_cast<std::size_t>(m_nLogSample) >= samples.size()) {
        return TimePlaceholder();
    }
    return samples[static_cast<std::size_t>(m_nLogSample)].localTime.Format(kClockPattern);
}

CString CPlayData::FormatGpsTime(BYTE type) const {
    if (type == kTypeRawLog) {
        if (!m_sequence.IsBuilt() || !m_sequence.GetCurrentRecord().IsValid()) {
            return TimePlaceholder();
        }
        const CTime gps = m_sequence.GetCurrentRecord().GetGpsTime().GetTime();
        return gps.GetTime() == 0 ? CString() : gps.Format(kClockPattern);
    }
    const Samples& samples = m_fileLogReader.GetSamples();
    if (type != kTypeFileLog || m_nLogSample < 0 ||
        static_cast<std::size_t>(m_nLogSample) >= samples.size()) {
        return TimePlaceholder();
    }
    const CTime gps = samples[static_cast<std::size_t>(m_nLogSample)].utcTime;
    return gps.GetTime() == 0 ? CString() : gps.Format(kClockPattern);
}
