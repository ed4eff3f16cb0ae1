// Stepping through CPlayData's open recording: each step or seek has the reader of the type code
// fetch a frame, builds the pictures of the camera rows the layout shows, and refreshes the
// frame's values and texts (time, fix, position, heading, speeds, accelerations, angular velocity,
// signals) with the flag that tells the map to follow. A fetch that gives no values leaves the
// texts of the frame before: a failed read is not a measurement.
#include "loading/card_reader.h"
#include "playback/play_data.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kKnotsPerKmh = 0.539956803;
constexpr float kKmhPerPulse = 5.65149f;
// The recording's model code bits that name a lamp panel: the frame's signal word is kept.
constexpr DWORD kLampPanelBits = 0x38;
// The model code's layout field, and its values of the surround camera models, whose history
// pictures are shown as decoded pixels.
constexpr DWORD kLayoutBits = 0x3000;
constexpr DWORD kTwoLensLayout = 0x2000;
constexpr DWORD kSurroundLayout = 0x3000;
// Frames ahead of a broken frame in which a key frame stands in for it.
constexpr DWORD kRecoveryFrames = 29;

// Truncated toward zero and kept to 16 bits, as the recorders' speed fields are.
WORD Speed16(double value) {
    if (!std::isfinite(value) || value <= -65536.0 || value >= 65536.0 * 65536.0) {
        return 0;
    }
    return static_cast<WORD>(static_cast<std::int64_t>(value));
}

WORD PulseSpeed(WORD pulses, BYTE divisor, bool knots) {
    if (divisor == 0) {
        return 0;
    }
    const float kmh = static_cast<float>(pulses) * kKmhPerPulse;
    return Speed16(knots ? kmh * kKnotsPerKmh / divisor
                         : static_cast<double>(kmh / static_cast<float>(divisor)));
}

} // namespace

bool CPlayData::RawValues(const CSensorBlock& block, FrameValues& values) const {
    // A frame's closing block repeats its values (the converters read the last frame from it).
    if (!block.IsValid() && !block.IsIntactD102()) {
        return false;
    }
    const CFrameInfoRec& info = block.GetFrameInfo();
    const bool knots = m_nSpeedUnit == 1;
    values.time = m_decoder.GetCurrentBlockTime();
    values.gps = (info.GetStatusWord() & 1) != 0;
    values.speed = Speed16(knots ? info.GetSpeedKmh() * kKnotsPerKmh : info.GetSpeedKmh());
    values.pulseSpeed = PulseSpeed(block.GetWord(59), m_decoder.GetPulseDivisor(), knots);
    values.latitude = info.GetLatitude();
    values.longitude = info.GetLongitude();
    values.course = 0.0;
    values.accelX = block.GetShort(70);
    values.accelY = block.GetShort(72);
    values.accelZ = block.GetShort(74);
    values.signalWord = static_cast<WORD>(block.GetByte(62) << 8 | block.GetByte(58));
    values.aux = block.GetShort(84);
    return true;
}

bool CPlayData::FileValues(DWORD frame, FrameValues& values) {
    if (!m_fileRecReader.ReadFrameHeader(static_cast<int>(frame))) {
        return false;
    }
    const CFrameRecord& record = m_fileRecReader.GetFrameRecord();
    values.time = record.GetFrameTime().GetUtcTime();
    values.gps = record.GetGpsValid() != 0;
    // The header's speed is whole km/h, shown as it is.
    values.speed = record.GetSpeedByte();
    values.pulseSpeed = PulseSpeed(record.GetWord64(), m_fileCard.GetPulseDivisor(), false);
    values.latitude = record.GetLatitudeDegrees();
    values.longitude = record.GetLongitudeDegrees();
    values.course = 0.0;
    values.accelX = record.GetAccelX();
    values.accelY = record.GetAccelY();
    values.accelZ = static_cast<std::int16_t>(record.GetAccelZ() - 1000);
    values.signalWord = record.GetByte60();
    values.aux = 0;
    return true;
}

bool CPlayData::LogValues(DWORD sample, FrameValues& values) {
    if (!m_fileLogReader.ReadSample(static_cast<int>(sample))) {
        return false;
    }
    m_nLogSample = static_cast<int>(sample);
    const CFileLogReader::Sample& s = m_fileLogReader.GetSamples()[sample];
    values.time = s.time;
    values.gps = s.gpsFlag != 0;
    values.speed = static_cast<WORD>(s.speed);
    values.pulseSpeed = PulseSpeed(s.pulseCount, m_fileCard.GetPulseDivisor(), false);
    values.latitude = s.latitude;
    values.longitude = s.longitude;
    values.course = s.course;
    values.accelX = s.accelX;
    values.accelY = s.accelY;
    values.accelZ = s.accelZ;
    values.signalWord = m_fileLogReader.GetSentenceSet().GetSignalBits();
    values.aux = 0;
    return true;
}

bool CPlayData::SequenceValues(DWORD index, FrameValues& values) {
    if (!m_sequence.ReadFrameRecord(index)) {
        return false;
    }
    const CLogRecord& record = m_sequence.GetCurrentRecord();
    const bool knots = m_nSpeedUnit == 1;
    values.time = record.GetTime();
    values.gps = record.IsGpsValid();
    values.speed = Speed16(knots ? record.GetSpeedKmh() * kKnotsPerKmh : record.GetSpeedKmh());
    values.pulseSpeed =
        PulseSpeed(record.GetWord(CLogRecord::kPulseCount), m_sequence.GetPulseDivisor(), knots);
    values.latitude = record.GetLatitude();
    values.longitude = record.GetLongitude();
    values.course = record.GetValue58();
    values.accelX = record.GetShort(CLogRecord::kAccelX);
    values.accelY = record.GetShort(CLogRecord::kAccelY);
    values.accelZ = record.GetShort(CLogRecord::kAccelZ);
    values.signalWord =
        static_cast<WORD>(record.GetByte(CLogRecord::kByte165) << 8 | record.GetByte(CLogRecord::kByte168));
    // Only the recorders that keep the angular value write the extra word.
    values.aux = m_sequence.HasExtraWord() ? record.GetShort(CLogRecord::kShort222) : 0;
    return true;
}

bool CPlayData::SurroundLayout() const {
    const DWORD layout = m_nModelCode & kLayoutBits;
    return layout == kTwoLensLayout || layout == kSurroundLayout;
}

void CPlayData::TakeSequenceRow(DWORD index, BYTE row) {
    if (SurroundLayout()) {
        if (!m_sequence.GetCameraPicture(index, row)) {
            m_main.Clear();
            m_nMainJpegSize = 0;
            return;
        }
        if (m_sequence.GetVideoKind() == CPlaySequence::kVideoJpeg) {
            SetMainData(m_sequence.GetOut(), static_cast<int>(m_sequence.GetJpegWidth()),
                        static_cast<int>(m_sequence.GetJpegHeight()));
            return;
        }
        const int width = m_sequence.GetPictureWidth();
        const int height = m_sequence.GetPictureHeight();
        m_nDispWidth = static_cast<DWORD>(width);
        m_nDispHeight = static_cast<DWORD>(height);
        SetMainPicture(m_sequence.GetOut(), width, height);
        m_nMainJpegSize = m_sequence.GetOutSize();
        return;
    }
    if (!m_sequence.GetCameraJpeg(index, row)) {
        m_main.Clear();
        m_nMainJpegSize = 0;
        return;
    }
    SetMainData(m_sequence.GetOut(), static_cast<int>(m_sequence.GetJpegWidth()),
                static_cast<int>(m_sequence.GetJpegHeight()));
}

void CPlayData::TakeSequenceMainJpeg(DWORD index) {
    // An index whose record names no frame of the main camera keeps the picture before.
    if (m_sequence.GetMainLba(index) == CPlaySequence::kNone) {
        return;
    }
    if (!m_sequence.GetMainJpeg(index)) {
        m_main.Clear();
        m_nMainJpegSize = 0;
        return;
    }
    SetMainData(m_sequence.GetOut(), static_cast<int>(m_sequence.GetJpegWidth()),
                static_cast<int>(m_sequence.GetJpegHeight()));
}

bool CPlayData::ReadValues(DWORD index, BYTE type, FrameValues& values) {
    if (IsRawRecording(type)) {
        return RawValues(m_decoder.GetBlock(), values);
    }
    if (type == kTypeRawLog) {
        return SequenceValues(index, values);
    }
    if (IsFileRecording(type)) {
        return FileValues(index, values);
    }
    return type == kTypeFileLog && LogValues(index, values);
}

void CPlayData::ApplyValues(const FrameValues& values, BYTE type, ValueUpdate update) {
    m_tFrame = values.time;
    m_bGpsValid = values.gps ? 1 : 0;
    FormatPositionTexts(values.speed, type, values.latitude, values.longitude, values.course);
    m_strPulseSpeed = CStringFormat("%d", values.pulseSpeed);
    if (update == ValueUpdate::Full) {
        FormatAccelTexts(values.accelX, values.accelY, values.accelZ);
        FormatAuxText(values.aux);
    }
    if (m_bGpsValid != 0 && update != ValueUpdate::FastPlayOther) {
        if (m_dLatitude != m_dShownLatitude || m_dLongitude != m_dShownLongitude) {
            m_nPosFlags = kPosMoved;
        }
        m_dShownLatitude = m_dLatitude;
        m_dShownLongitude = m_dLongitude;
    }
    if ((m_nModelCode & kLampPanelBits) != 0) {
        m_nSignals = values.signalWord;
    }
}

void CPlayData::ApplyLostFix(BYTE type) {
    // The block did not read whole: no fix is known; the other texts keep the frame before's.
    m_bGpsValid = 0;
    FormatPositionTexts(0, type, 0.0, 0.0, 0.0);
}

bool CPlayData::TakeMainFromDecoder() {
    const DWORD size = m_decoder.GetMainDataSize();
    if (!ValidSize(size)) {
        return false;
    }
    if (m_nVideoKind == CFrameDecoder::kCodecJpeg) {
        SetMainData(m_decoder.GetMainData(), static_cast<int>(m_nFrameWidth),
                    static_cast<int>(m_nFrameHeight));
        return true;
    }
    const int width = m_decoder.GetMainPictureWidth();
    const int height = m_decoder.GetMainPictureHeight();
    m_nDispWidth = static_cast<DWORD>(width);
    m_nDispHeight = static_cast<DWORD>(height);
    SetMainPicture(m_decoder.GetMainData(), width, height);
    m_nMainJpegSize = size;
    return true;
}

bool CPlayData::TakeSubFromDecoder(BYTE slot, bool direct) {
    const DWORD size = m_decoder.GetSubDataSize();
    if (!ValidSize(size) || slot >= kSlotCount) {
        return false;
    }
    Slot& target = m_slots[slot];
    if (m_nVideoKind == CFrameDecoder::kCodecJpeg) {
        SetSubData(slot, m_decoder.GetSubData(), static_cast<int>(m_nSubFrameWidth),
                   static_cast<int>(m_nSubFrameHeight));
        target.width = m_nSubFrameWidth;
        target.height = m_nSubFrameHeight;
        return true;
    }
    const int width = m_decoder.GetSubPictureWidth();
    const int height = m_decoder.GetSubPictureHeight();
    if (direct) {
        SetSubPictureDirect(m_decoder.GetSubData(), slot, width, height);
    } else {
        SetSubPicture(m_decoder.GetSubData(), slot, width, height);
    }
    target.width = static_cast<DWORD>(width);
    target.height = static_cast<DWORD>(height);
    target.dataSize = size;
    return true;
}

void CPlayData::TakeFileFrame(bool read) {
    if (read) {
        SetMainData(m_fileRecReader.GetFrameBuffer(), m_fileRecReader.GetWidth(),
                    m_fileRecReader.GetHeight());
    }
}

void CPlayData::TakeLogFrame(bool read) {
    if (read) {
        SetMainData(m_fileLogReader.GetFrameBuffer(), m_fileLogReader.GetCurrentWidth(),
                    m_fileLogReader.GetCurrentHeight());
    } else {
        m_main.Clear();
        m_nMainJpegSize = 0;
    }
}

std::uint64_t CPlayData::SourceReadErrors() const {
    // The decoder counts its own reads that the card could not give (on the second camera's worker
    // of a step too), and those it did not ask again.
    return CCardReader::GetThreadReadErrorCount() + m_decoder.GetOwnReadFailures();
}

bool CPlayData::FetchFailed(bool fetched, std::uint64_t errorsBefore, long long frame, BYTE cameras) {
    // A fetch that got nothing of a picture the card failed to give before, to whichever reader,
    // failed as much as one whose own read failed now: the decoder does not ask the card again.
    if (fetched || (SourceReadErrors() == errorsBefore && !PictureKnownUnread(frame, cameras))) {
        return false;
    }
    m_unreadableFrames[frame] |= cameras;
    return true;
}

void CPlayData::NoteFrameRead(bool fetched, std::uint64_t errorsBefore, long long frame, BYTE cameras) {
    if (FetchFailed(fetched, errorsBefore, frame, cameras)) {
        m_bFrameReadFailed = true;
    }
}

bool CPlayData::IsKnownUnreadable(long long frame, BYTE cameras) const {
    const auto known = m_unreadableFrames.find(frame);
    return known != m_unreadableFrames.end() && (known->second & cameras) != 0;
}

bool CPlayData::KnownUnreadable(long long frame, BYTE cameras) {
    m_nFetchCameras = cameras;
    // A worn card may take long over every read it fails: a frame it could not give once is not
    // asked of it again, by any view that shows what it could not give.
    if (!IsKnownUnreadable(frame, cameras)) {
        if (!KeyFrameLost(frame, cameras)) {
            return false;
        }
        // Decoded from what follows a lost picture, it would be an empty or broken one passing for
        // this frame's.
        m_unreadableFrames[frame] |= cameras;
    }
    ++m_nKnownUnreadableFetches;
    m_bFrameReadFailed = true;
    return true;
}

bool CPlayData::KeyFrameLost(long long frame, BYTE cameras) const {
    if (m_nVideoKind != CFrameDecoder::kCodecH264) {
        return false;
    }
    for (const bool sub : {false, true}) {
        const BYTE camera = sub ? kSubCamera : kMainCamera;
        if ((cameras & camera) == 0 || (sub && m_nChannelCount == 0)) {
            continue;
        }
        const WORD distance = sub ? m_decoder.GetSubKeyDistance(frame) : m_decoder.GetKeyDistance(frame);
        if (distance == 0 || distance == CFrameDecoder::kNoKeyDistance || distance > frame) {
            continue;
        }
        for (long long f = frame - distance; f < frame; ++f) {
            if (m_decoder.IsPictureUnread(sub, f)) {
                return true;
            }
        }
    }
    return false;
}

bool CPlayData::PictureKnownUnread(long long frame, BYTE cameras) const {
    if (IsKnownUnreadable(frame, cameras) || KeyFrameLost(frame, cameras)) {
        return true;
    }
    return ((cameras & kMainCamera) != 0 && m_decoder.IsPictureUnread(false, frame)) ||
           ((cameras & kSubCamera) != 0 && m_nChannelCount != 0 && m_decoder.IsPictureUnread(true, frame));
}

bool CPlayData::IsPictureGiven(DWORD index, BYTE type, BYTE cameras) const {
    return !IsRawRecording(type) || index >= m_nFrameCount || !PictureKnownUnread(index, cameras);
}

BYTE CPlayData::MissingCameras() const {
    BYTE missing = 0;
    if (!ValidSize(m_decoder.GetMainDataSize())) {
        missing |= kMainCamera;
    }
    if (m_nChannelCount != 0 && (m_decoder.GetChannelMask() & 0x02) != 0 &&
        !ValidSize(m_decoder.GetSubDataSize())) {
        missing |= kSubCamera;
    }
    return missing;
}

BYTE CPlayData::FailedCameras(long long frame) const {
    // The cameras whose pictures of the frame lie where a read failed are what failed.
    BYTE failed = 0;
    if (m_decoder.IsPictureUnread(false, frame)) {
        failed |= kMainCamera;
    }
    if (m_nChannelCount != 0 && m_decoder.IsPictureUnread(true, frame)) {
        failed |= kSubCamera;
    }
    if (failed != 0) {
        return failed;
    }
    // Else a camera whose picture is missing, unless it has no picture of the frame (a frame the
    // recorder skipped): every fetch of it misses that camera, which is not what failed.
    const auto hasPicture = [&](bool sub) {
        const DWORD sector = sub ? m_decoder.GetSubLba(frame) : m_decoder.GetFrameLba(frame);
        const DWORD size = sub ? m_decoder.GetSubSize(frame) : m_decoder.GetFrameSize(frame);
        return sector != CFrameDecoder::kNone && size != 0 && size != CFrameDecoder::kNone;
    };
    const BYTE missing = MissingCameras();
    if ((missing & kMainCamera) != 0 && hasPicture(false)) {
        failed |= kMainCamera;
    }
    if ((missing & kSubCamera) != 0 && hasPicture(true)) {
        failed |= kSubCamera;
    }
    return failed != 0 ? failed : kEveryCamera;
}

bool CPlayData::AllCamerasFetched(int answer, std::uint64_t errorsBefore, long long frame) const {
    // A fetch of every camera answers 1 when either camera gave its picture: one whose picture the
    // card could not give, now or before, would show the picture of the frame before as this
    // frame's.
    if (answer != 1) {
        return false;
    }
    const BYTE missing = MissingCameras();
    return missing == 0 || (SourceReadErrors() == errorsBefore && !PictureKnownUnread(frame, missing));
}

bool CPlayData::StepOrSeek(DWORD& index, BYTE type, BYTE third, bool allCameras, bool seek) {
    if (index >= m_nFrameCount) {
        return false;
    }
    FrameValues values;
    bool haveValues = false;
    const std::uint64_t errors = SourceReadErrors();
    if (IsRawRecording(type)) {
        const BYTE row = allCameras || third > m_nChannelCount ? 0 : third;
        const BYTE cameras = allCameras ? kEveryCamera : CameraOfRow(row);
        if (KnownUnreadable(index, cameras)) {
            return true;
        }
        long long i = index;
        int answer = allCameras ? FetchAllCameras(i, third, seek) : FetchOneCamera(i, row, seek);
        if (allCameras && !AllCamerasFetched(answer, errors, index)) {
            answer = 0;
        }
        // A one-camera step that failed to decode still read its block, unless a read failed or
        // the picture is one the card could not give; a stopped fetch read nothing of this frame.
        const bool readFailed =
            FetchFailed(answer == 1, errors, index, allCameras ? FailedCameras(index) : cameras);
        if (readFailed) {
            m_bFrameReadFailed = true;
        }
        const bool goOn = allCameras || seek ? answer == 1 : answer == 1 || (answer == 0 && !readFailed);
        if (!goOn) {
            return true;
        }
        index = static_cast<DWORD>(i);
        haveValues = RawValues(m_decoder.GetBlock(), values);
        if (!haveValues) {
            ApplyLostFix(type);
        }
        if (!allCameras && row != 0) {
            TakeSubFromDecoder(static_cast<BYTE>(row - 1), false);
        } else {
            TakeMainFromDecoder();
        }
        if (allCameras && (m_decoder.GetChannelMask() & 0x02) != 0) {
            for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
                TakeSubFromDecoder(slot, false);
            }
        }
    } else if (type == kTypeRawLog) {
        haveValues = SequenceValues(index, values);
        NoteFrameRead(haveValues, errors, index);
        if (!allCameras) {
            TakeSequenceRow(index, third > m_nChannelCount ? 0 : third);
        } else if (SurroundLayout()) {
            TakeSequenceRow(index, third);
        } else {
            TakeSequenceMainJpeg(index);
        }
    } else if (IsFileRecording(type)) {
        haveValues = FileValues(index, values);
        const int frame = static_cast<int>(index);
        TakeFileFrame(seek ? m_fileRecReader.ReadFrameAt(frame) : m_fileRecReader.ReadNextFrame(frame));
    } else if (type == kTypeFileLog) {
        haveValues = LogValues(index, values);
        TakeLogFrame(m_fileLogReader.ReadFrame(static_cast<int>(index)));
    }
    if (haveValues) {
        ApplyValues(values, type, ValueUpdate::Full);
    }
    return true;
}

int CPlayData::FetchOneCamera(long long& i, BYTE row, bool seek) {
    const bool scaled = (m_nScaleMask >> row & 1) != 0;
    const BYTE flags = static_cast<BYTE>(row | CFrameDecoder::kFlagOneCamera | (scaled ? 0 : 0x40));
    return seek ? m_decoder.SeekFrame(i, flags) : m_decoder.StepFrame(i, flags);
}

int CPlayData::FetchAllCameras(long long& i, BYTE swap, bool seek) {
    if (m_nVideoKind != CFrameDecoder::kCodecH264 || m_decoder.GetSubChannels() == 0) {
        const BYTE flags = static_cast<BYTE>(swap << 4 | m_nScaleMask);
        return seek ? m_decoder.SeekFrame(i, flags) : m_decoder.StepFrame(i, flags);
    }
    // Both cameras on this thread, one after the other: the main camera with the fetch, then the
    // second camera. (A worker of its own for every frame costs more than it gains on a busy
    // machine; play with sound keeps the parallel decode.)
    const int answer = FetchOneCamera(i, 0, seek);
    if (answer != 1) {
        return answer;
    }
    const bool mainScaled = (m_nScaleMask & 0x01) != 0;
    if (mainScaled && swap == 1 && m_decoder.GetWidth() > 0) {
        m_decoder.ConvertMainPicture(320, m_decoder.GetHeight() * 320 / m_decoder.GetWidth());
    }
    if ((m_decoder.GetChannelMask() & 0x02) != 0 && m_decoder.GetSubWidth() > 0) {
        int width = m_decoder.GetSubWidth();
        int height = m_decoder.GetSubHeight();
        if ((m_nScaleMask & 0x02) != 0) {
            width = swap == 1 ? 640 : 320;
            height = m_decoder.GetSubHeight() * width / m_decoder.GetSubWidth();
        }
        if (seek) {
            m_decoder.SeekSubPicture(i, width, height);
        } else {
            m_decoder.StepSubPicture(i, width, height);
        }
    }
    return answer;
}

bool CPlayData::StepFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return StepOrSeek(index, type, row, false, false);
}

bool CPlayData::SeekFrameOneCamera(DWORD& index, BYTE type, BYTE row) {
    return StepOrSeek(index, type, row, false, true);
}

bool CPlayData::StepFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return StepOrSeek(index, type, swap, true, false);
}

bool CPlayData::SeekFrameAllCameras(DWORD& index, BYTE type, BYTE swap) {
    return StepOrSeek(index, type, swap, true, true);
}

bool CPlayData::UpdateSensorValuesWith(DWORD index, BYTE type, bool tiles) {
    FrameValues values;
    if (IsRawRecording(type)) {
        const bool read =
            tiles ? m_decoder.LoadFrameBlockForTiles(index) == 1 : m_decoder.LoadFrameBlock(index);
        if (!read || !RawValues(m_decoder.GetBlock(), values)) {
            return false;
        }
    } else if (!ReadValues(index, type, values)) {
        return false;
    }
    ApplyValues(values, type, ValueUpdate::Full);
    return true;
}

bool CPlayData::UpdateSensorValues(DWORD index, BYTE type) {
    return UpdateSensorValuesWith(index, type, false);
}

bool CPlayData::UpdateSensorValuesForTiles(DWORD index, BYTE type) {
    return UpdateSensorValuesWith(index, type, true);
}

bool CPlayData::UpdateTimeAndPosition(DWORD index, BYTE type) {
    FrameValues values;
    if (IsRawRecording(type)) {
        if (!m_decoder.LoadFrameBlock(index) || !RawValues(m_decoder.GetBlock(), values)) {
            return true;
        }
    } else if (!ReadValues(index, type, values)) {
        return true;
    }
    m_tFrame = values.time;
    m_bGpsValid = values.gps ? 1 : 0;
    m_dLatitude = values.latitude;
    m_dLongitude = values.longitude;
    return true;
}

int CPlayData::PrepareFastPlayFrame(DWORD index, BYTE type, DWORD& reported) {
    if (index >= m_nFrameCount) {
        return 0;
    }
    reported = index;
    FrameValues values;
    bool haveValues = false;
    WORD distance = 0;
    int result = 0;
    if (IsRawRecording(type)) {
        // A frame the card could not give of the cameras the view shows is not skipped as if it
        // were there: the caller stops.
        if (KnownUnreadable(index, m_nFetchCameras)) {
            return -1;
        }
        const bool sub = m_decoder.GetChannelMask() == 2;
        distance = sub ? m_decoder.GetSubKeyDistance(index) : m_decoder.GetKeyDistance(index);
        const DWORD size = sub ? m_decoder.GetSubSize(index) : m_decoder.GetFrameSize(index);
        const std::uint64_t errors = SourceReadErrors();
        const bool block = m_decoder.LoadFrameBlock(index);
        NoteFrameRead(block, errors, index);
        haveValues = block && RawValues(m_decoder.GetBlock(), values);
        result = distance == 0 ? static_cast<int>(size) : 0;
    } else if (IsFileRecording(type)) {
        const std::vector<WORD>& distances = m_fileRecReader.GetKeyDistances();
        const std::vector<std::uint32_t>& sizes = m_fileRecReader.GetFrameSizes();
        distance = index < distances.size() ? distances[index] : CFrameDecoder::kNoKeyDistance;
        result = distance == 0 && index < sizes.size() ? static_cast<int>(sizes[index]) : 0;
        haveValues = FileValues(index, values);
    } else if (type == kTypeRawLog) {
        // Every index counts as a key frame; reading its record completes its frame's length.
        haveValues = SequenceValues(index, values);
        result = static_cast<int>(std::min<DWORD>(m_sequence.GetMainSize(index), 0x7FFFFFFF));
    } else if (type == kTypeFileLog) {
        // Every sample's frame counts as a key frame.
        haveValues = LogValues(index, values);
        if (haveValues) {
            result = m_fileLogReader.GetSamples()[index].frameSize;
        }
    }
    if (distance == CFrameDecoder::kNoKeyDistance) {
        result = -1;
    }
    if (haveValues) {
        ApplyValues(values, type, distance == 0 ? ValueUpdate::FastPlayKey : ValueUpdate::FastPlayOther);
    }
    return result;
}

bool CPlayData::RecoverBrokenFrame(DWORD index, int wantedWidth, BYTE flags) {
    const std::shared_ptr<const CFramePicture> shown = m_main.Get();
    if (m_nVideoKind == CFrameDecoder::kCodecJpeg || !shown || !shown->IsBitmap() ||
        shown->GetWidth() == wantedWidth) {
        return false;
    }
    const bool sub = m_decoder.GetChannelMask() == 2;
    const auto distanceOf = [&](DWORD f) {
        return sub ? m_decoder.GetSubKeyDistance(f) : m_decoder.GetKeyDistance(f);
    };
    if (distanceOf(index) != CFrameDecoder::kNoKeyDistance) {
        return false;
    }
    for (DWORD f = index + 1; f <= index + kRecoveryFrames && f < m_nFrameCount; ++f) {
        if (distanceOf(f) == 0) {
            return m_decoder.GetSeekPictures(f, flags) == 1 && TakeMainFromDecoder();
        }
    }
    return false;
}

int CPlayData::MainWidthFor(BYTE row, BYTE swap) const {
    if ((m_nScaleMask & 1) == 0) {
        return static_cast<int>(row == 0 ? m_nFrameWidth : m_nSubFrameWidth);
    }
    return swap == 1 ? 320 : 640;
}

bool CPlayData::DecodeCameraFrame(DWORD index, BYTE type, BYTE row) {
    if (index >= m_nFrameCount) {
        return false;
    }
    if (type == kTypeRawLog) {
        TakeSequenceRow(index, row > m_nChannelCount ? 0 : row);
        return true;
    }
    if (IsRawRecording(type)) {
        row = row > m_nChannelCount ? 0 : row;
        const bool scaled = (m_nScaleMask >> row & 1) != 0;
        const BYTE flags = scaled ? 0x80 : 0xC0;
        if (KnownUnreadable(index, CameraOfRow(row))) {
            return true;
        }
        const std::uint64_t errors = SourceReadErrors();
        const int answer = m_decoder.GetSeekCameraPicture(index, flags, row != 0 ? 1 : 0);
        if (FetchFailed(answer == 1, errors, index, CameraOfRow(row))) {
            // Another frame's picture in its place would pass for this one.
            m_bFrameReadFailed = true;
            return true;
        }
        if (row != 0) {
            TakeSubFromDecoder(static_cast<BYTE>(row - 1), false);
        } else if (answer != 1 || !TakeMainFromDecoder()) {
            RecoverBrokenFrame(index, scaled ? 640 : static_cast<int>(m_nFrameWidth), m_nScaleMask);
        }
        return true;
    }
    return DecodeOtherFrame(index, type);
}

bool CPlayData::DecodeOtherFrame(DWORD index, BYTE type) {
    if (type == kTypeRawLog) {
        TakeSequenceMainJpeg(index);
    } else if (IsFileRecording(type)) {
        TakeFileFrame(m_fileRecReader.ReadFrameAt(static_cast<int>(index)));
    } else if (type == kTypeFileLog) {
        TakeLogFrame(m_fileLogReader.ReadFrame(static_cast<int>(index)));
    }
    return true;
}

bool CPlayData::DecodeFrame(DWORD index, BYTE type, BYTE swap) {
    if (index >= m_nFrameCount) {
        return false;
    }
    if (!IsRawRecording(type)) {
        return DecodeOtherFrame(index, type);
    }
    const BYTE flags = static_cast<BYTE>(swap << 4 | m_nScaleMask);
    if (KnownUnreadable(index)) {
        return true;
    }
    const std::uint64_t errors = SourceReadErrors();
    const int answer = m_decoder.GetSeekPictures(index, flags);
    if (FetchFailed(AllCamerasFetched(answer, errors, index), errors, index, FailedCameras(index))) {
        m_bFrameReadFailed = true;
        return true;
    }
    if (answer != 1 || !TakeMainFromDecoder()) {
        RecoverBrokenFrame(index, MainWidthFor(0, swap), flags);
    }
    if (m_nChannelCount != 0) {
        TakeSubFromDecoder(0, false);
    }
    return true;
}

bool CPlayData::RedecodeMainFrame(DWORD index, BYTE type) {
    if (index >= m_nFrameCount) {
        return false;
    }
    if (!IsRawRecording(type)) {
        return DecodeOtherFrame(index, type);
    }
    m_decoder.GetSeekPictures(index, m_nScaleMask);
    const BYTE mask = m_decoder.GetChannelMask();
    if ((mask & 0x01) != 0) {
        TakeMainFromDecoder();
    }
    for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
        if ((mask >> (slot + 1) & 1) != 0) {
            TakeSubFromDecoder(slot, false);
        }
    }
    return true;
}

bool CPlayData::DecodeFrameParallel(DWORD index, BYTE type, BYTE swap) {
    if (index >= m_nFrameCount) {
        return false;
    }
    if (IsRawRecording(type)) {
        // Both cameras at once (the second on the decoder's short-lived worker, joined before this
        // returns) from the frame's known place, without reading its block again.
        if (KnownUnreadable(index)) {
            return true;
        }
        const std::uint64_t errors = SourceReadErrors();
        const int answer = m_decoder.GetStepPictures(index, static_cast<BYTE>(swap << 4 | m_nScaleMask));
        // A failed read of the second camera on its worker counts as this frame's own.
        const bool fetched = AllCamerasFetched(answer, errors, index);
        NoteFrameRead(fetched, errors, index, FailedCameras(index));
        if (!fetched) {
            return true;
        }
        TakeMainFromDecoder();
        if ((m_decoder.GetChannelMask() & 0x02) != 0) {
            for (BYTE slot = 0; slot < m_nChannelCount; ++slot) {
                TakeSubFromDecoder(slot, false);
            }
        }
        return true;
    }
    if (IsFileRecording(type)) {
        const int frame = static_cast<int>(index);
        TakeFileFrame(m_fileRecReader.GetMode() == kModeJpeg
                          ? m_fileRecReader.ReadJpegFrame(frame)
                          : m_fileRecReader.DecodeMpeg4FrameFromKey(frame));
        return true;
    }
    return DecodeOtherFrame(index, type);
}
