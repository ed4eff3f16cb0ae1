// The four adapters of IPlayReader over the readers CPlayData owns, and the empty one for a type
// code that names no list. Each holds a reference to its reader and answers from it alone; the
// data set keeps one of each beside the readers and asks the one the type code names.
#pragma once

#include "loading/file_log_reader.h"
#include "loading/file_rec_reader.h"
#include "playback/frame_decoder.h"
#include "playback/play_reader.h"
#include "playback/play_sequence.h"

// Raw-layout recordings (type codes 0x10-0x12): the frame decoder's index columns.
class CDecoderPlayReader final : public IPlayReader {
public:
    explicit CDecoderPlayReader(const CFrameDecoder& decoder) : m_decoder(decoder) {}

    CSampleView<std::int16_t> GetAccelXSamples() const override;
    CSampleView<std::int16_t> GetAccelYSamples() const override;
    CSampleView<std::int16_t> GetAccelZSamples() const override;
    CSampleView<std::int64_t> GetFrameTimes() const override;
    // Only models with the per-frame word keep it.
    CSampleView<std::int16_t> GetAuxSamples() const override;
    CTime GetStartTime() const override;
    CTime GetEndTime(DWORD frameCount) const override;
    CTime GetMidTime(DWORD frameCount) const override;
    CString FormatRecordTime(WORD index) const override;
    std::int64_t GetFirstEventTime() const override;
    CString FormatEventLabels(WORD index) const override;
    DWORD GetSummaryRowCount() const override;
    BYTE GetChannelModeBits() const override;
    bool HasPositions() const override;
    void GetFirstPosition(double& latitude, double& longitude) const override;

private:
    const CFrameDecoder& m_decoder;
};

// The history of the ticked raw-layout logs (0x14): the sequence's records and segments.
class CSequencePlayReader final : public IPlayReader {
public:
    explicit CSequencePlayReader(const CPlaySequence& sequence) : m_sequence(sequence) {}

    CSampleView<std::int16_t> GetAccelXSamples() const override;
    CSampleView<std::int16_t> GetAccelYSamples() const override;
    CSampleView<std::int16_t> GetAccelZSamples() const override;
    CSampleView<std::int64_t> GetFrameTimes() const override;
    CSampleView<DWORD> GetSpeedSamples() const override;
    CSampleView<WORD> GetPulseSamples() const override;
    // Only the recorders that keep the angular value write the extra word.
    CSampleView<std::int16_t> GetAuxSamples() const override;
    // The first and last record's time once the sequence is built; the middle index's record.
    CTime GetStartTime() const override;
    CTime GetEndTime(DWORD frameCount) const override;
    CTime GetMidTime(DWORD frameCount) const override;
    CString FormatEventLabels(WORD index) const override;
    DWORD GetSummaryRowCount() const override;
    // The starts of the segments and, last, the index count.
    WORD GetSegmentCount() const override;
    DWORD GetSegmentStartFrame(WORD index) const override;
    BYTE GetSegmentKind(WORD index) const override;
    std::span<const std::array<std::int32_t, 2>> GetSegmentRanges() const override;
    bool HasPositions() const override;
    void GetFirstPosition(double& latitude, double& longitude) const override;
    // The current record's clocks (the recorder's year counts from 2000).
    CString FormatDeviceTime() const override;
    CString FormatGpsTime() const override;

private:
    const CPlaySequence& m_sequence;
};

// File-layout recordings (0x21, 0x22): the recording reader's arrays.
class CFileRecPlayReader final : public IPlayReader {
public:
    explicit CFileRecPlayReader(const CFileRecReader& reader) : m_reader(reader) {}

    CSampleView<std::int16_t> GetAccelXSamples() const override;
    CSampleView<std::int16_t> GetAccelYSamples() const override;
    CSampleView<std::int16_t> GetAccelZSamples() const override;
    CSampleView<std::int64_t> GetFrameTimes() const override;
    CTime GetStartTime() const override;
    CTime GetEndTime(DWORD frameCount) const override;
    CString FormatRecordTime(WORD index) const override;
    std::int64_t GetFirstEventTime() const override;
    CString FormatEventLabels(WORD index) const override;
    DWORD GetSummaryRowCount() const override;
    bool HasPositions() const override;
    void GetFirstPosition(double& latitude, double& longitude) const override;

private:
    const CFileRecReader& m_reader;
};

// File-layout logs (0x24): fields of the log reader's samples. The sample the values were read
// from last is the data set's (currentSample, -1 none).
class CFileLogPlayReader final : public IPlayReader {
public:
    CFileLogPlayReader(const CFileLogReader& reader, const int& currentSample)
        : m_reader(reader), m_currentSample(currentSample) {}

    CSampleView<std::int16_t> GetAccelXSamples() const override;
    CSampleView<std::int16_t> GetAccelYSamples() const override;
    CSampleView<std::int16_t> GetAccelZSamples() const override;
    CSampleView<std::int64_t> GetFrameTimes() const override;
    CSampleView<DWORD> GetSpeedSamples() const override;
    CSampleView<WORD> GetPulseSamples() const override;
    CTime GetStartTime() const override;
    CTime GetEndTime(DWORD frameCount) const override;
    DWORD GetSummaryRowCount() const override;
    // One segment per log of the folder, all of kind 1.
    WORD GetSegmentCount() const override;
    DWORD GetSegmentStartFrame(WORD index) const override;
    BYTE GetSegmentKind(WORD index) const override;
    bool HasPositions() const override;
    void GetFirstPosition(double& latitude, double& longitude) const override;
    CString FormatDeviceTime() const override;
    CString FormatGpsTime() const override;

private:
    const CFileLogReader::Sample* CurrentSample() const;

    const CFileLogReader& m_reader;
    const int& m_currentSample;
};

// A type code that names no list: every column empty, every time 0, no position.
class CNoPlayReader final : public IPlayReader {
public:
    CSampleView<std::int16_t> GetAccelXSamples() const override { return {}; }
    CSampleView<std::int16_t> GetAccelYSamples() const override { return {}; }
    CSampleView<std::int16_t> GetAccelZSamples() const override { return {}; }
    CSampleView<std::int64_t> GetFrameTimes() const override { return {}; }
    CTime GetStartTime() const override { return CTime(); }
    CTime GetEndTime(DWORD) const override { return CTime(); }
    DWORD GetSummaryRowCount() const override { return 0; }
    bool HasPositions() const override { return false; }
    // Leaves the position as it is.
    void GetFirstPosition(double&, double&) const override {}
};
