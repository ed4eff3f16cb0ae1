// IPlayReader: what CPlayData asks of the reader that serves its open recording, whichever it is.
// Four adapters answer it (playback/play_readers.h): the frame decoder for raw-layout recordings,
// the history sequence for the ticked raw-layout logs, and the file-layout recording and log
// readers. CPlayData picks one by type code in one place (CPlayData::ReaderOf), so its per-frame
// columns, times, events, segments, positions and summary rows no longer branch over the four.
//
// What a reader does not keep it answers empty: no column, time 0, no event, no segment, no
// position. The columns are views into the reader, valid until the recording closes.
//
// Stepping, pictures and sound stay with CPlayData: each reader fetches frames its own way into
// the data set's picture slots and sound block, so an interface there would carry the data set's
// state for one caller per method.
#pragma once

#include "platform/core/cstring.h"
#include "platform/core/ctime.h"
#include "platform/core/types.h"
#include "playback/sample_view.h"

#include <array>
#include <cstdint>
#include <span>

class IPlayReader {
public:
    virtual ~IPlayReader() = default;

    // --- Per-frame columns ---

    virtual CSampleView<std::int16_t> GetAccelXSamples() const = 0;
    virtual CSampleView<std::int16_t> GetAccelYSamples() const = 0;
    virtual CSampleView<std::int16_t> GetAccelZSamples() const = 0;
    // Seconds since the epoch of every frame (or record, or sample).
    virtual CSampleView<std::int64_t> GetFrameTimes() const = 0;
    // Speed in hundredths of a metre per second, and vehicle pulses: only the logs keep them.
    virtual CSampleView<DWORD> GetSpeedSamples() const { return {}; }
    virtual CSampleView<WORD> GetPulseSamples() const { return {}; }
    // The recorder's extra per-frame word, where the model writes one.
    virtual CSampleView<std::int16_t> GetAuxSamples() const { return {}; }

    // --- Times ---

    // The first and last time of the recording or history; frameCount is the data set's frame
    // count of the open recording, which the recordings' last frame is taken from.
    virtual CTime GetStartTime() const = 0;
    virtual CTime GetEndTime(DWORD frameCount) const = 0;
    // The time of the middle frame; a reader without one answers its end time.
    virtual CTime GetMidTime(DWORD frameCount) const { return GetEndTime(frameCount); }
    // "%H:%M:%S" of event index of a recording; empty for a reader without events. An index
    // outside the events throws CIndexError.
    virtual CString FormatRecordTime(WORD /*index*/) const { return CString(); }
    // Seconds since the epoch of the first event of a recording; 0 without one.
    virtual std::int64_t GetFirstEventTime() const { return 0; }
    // The names of what triggered event index (or the history record's events); empty outside
    // the events and for a reader without them.
    virtual CString FormatEventLabels(WORD /*index*/) const { return CString(); }
    // The rows of the drive summary's per-frame data: every frame's (or record's, or sample's).
    virtual DWORD GetSummaryRowCount() const = 0;

    // --- Segments (the histories: one segment per joined log) ---

    virtual WORD GetSegmentCount() const { return 0; }
    virtual DWORD GetSegmentStartFrame(WORD /*index*/) const { return 0; }
    virtual BYTE GetSegmentKind(WORD /*index*/) const { return 0; }
    virtual std::span<const std::array<std::int32_t, 2>> GetSegmentRanges() const { return {}; }

    // --- Cameras and positions ---

    virtual BYTE GetChannelModeBits() const { return 0; }
    virtual bool HasPositions() const = 0;
    // The first position the reader holds.
    virtual void GetFirstPosition(double& latitude, double& longitude) const = 0;
    // The recorder's clock and the GPS clock of the record read last, "%Y.%m.%d %H:%M:%S";
    // "----.--.-- --:--:--" where the reader keeps no such record, and an empty GPS time where
    // the record holds none.
    virtual CString FormatDeviceTime() const;
    virtual CString FormatGpsTime() const;
};
