// CPlaySequence: sizing the sequence for the ticked logs, building it (every record of every part
// read once in large chunks, its values kept per index, its frames located), the records-per-second
// votes and the segments' event counters, and closing.
#include "playback/play_sequence.h"

#include "cardformat/recorder_models.h"
#include "loading/card_reader.h"
#include "loading/damaged_run_reader.h"
#include "loading/log_parts.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kSlotBytes = 256;
// Empty slots between two looks at the thread's queue (a slot that holds a record always looks).
constexpr DWORD kPollSlots = 4096;
// Event kinds in the order their bits are tested; a word without any of them counts as the next.
constexpr DWORD kEventKindBits[] = {0x1,     0x2,     0x4,     0x8,      0x10,     0x100,   0x20,
                                    0x40,    0x200,   0x800,   0x1000,   0x2000,   0x4000,  0x8000,
                                    0x20000, 0x40000, 0x80000, 0x100000, 0x200000, 0x400000};

DWORD U32(std::span<const BYTE> bytes, std::size_t offset) {
    return static_cast<DWORD>(bytes[offset]) | static_cast<DWORD>(bytes[offset + 1]) << 8 |
           static_cast<DWORD>(bytes[offset + 2]) << 16 | static_cast<DWORD>(bytes[offset + 3]) << 24;
}

int EventKind(DWORD word) {
    for (std::size_t k = 0; k < std::size(kEventKindBits); ++k) {
        if ((word & kEventKindBits[k]) != 0) {
            return static_cast<int>(k);
        }
    }
    return static_cast<int>(std::size(kEventKindBits));
}

} // namespace

CPlaySequence::CPlaySequence() = default;

CPlaySequence::~CPlaySequence() {
    Close();
}

void CPlaySequence::FreeArrays() {
    m_pLogPos = {};
    m_pMainLba = {};
    m_pMainSize = {};
    m_pFrameRegion = {};
    m_pPartOfIndex = {};
    m_parts = {};
    m_arrEventIndex = {};
    m_arrEventFlags = {};
    m_pSegmentStart = {};
    m_pSegmentRate = {};
    m_pSegmentRange = {};
    m_segmentStartTime = {};
    m_pAccX = {};
    m_pAccY = {};
    m_pAccZ = {};
    m_pValue54 = {};
    m_pWord169 = {};
    m_pByte171 = {};
    m_pRecordTime = {};
    m_pLatitude = {};
    m_pLongitude = {};
    for (std::vector<std::int16_t>& counts : m_pEventCount) {
        counts = {};
    }
    m_pDateTime = {};
    m_pGpsTime = {};
    m_pText24 = {};
    m_pText10 = {};
    m_pCached = {};
    m_pCourse = {};
    m_pGpsState = {};
    m_pByte168 = {};
    m_pExtraWord = {};
    m_pChannelLba = {};
    m_pChannelSize = {};
    m_pOut = {};
    m_nOutSize = 0;
    m_input = {};
}

bool CPlaySequence::Init(CCardReader* reader, std::span<const CQLLogList> logs, DWORD count, BYTE channels,
                         BYTE pulseDivisor, BYTE pulseSwitch) {
    Close();
    m_pReader = reader;
    m_nCount = count;
    m_nSegments = static_cast<WORD>(std::min<std::size_t>(logs.size(), 0xFFFF));
    m_nRecordsPerSecond = 1;
    m_nPulseDivisor = pulseDivisor;
    m_bPulseSpeed = pulseSwitch;
    m_bExtraWord = 0;
    if (!logs.empty()) {
        const RecorderModel* model = FindRecorderModel(logs[0].GetModelNumber());
        m_bExtraWord = model != nullptr && model->logExtraWord ? 1 : 0;
    }
    const std::size_t n = count;
    m_pLogPos.assign(n, kNone);
    m_pMainLba.assign(n, kNone);
    m_pMainSize.assign(n, 0);
    m_pFrameRegion.assign(n, 0);
    m_pPartOfIndex.assign(n, 0);
    m_pAccX.assign(n, 0);
    m_pAccY.assign(n, 0);
    m_pAccZ.assign(n, 0);
    m_pValue54.assign(n, 0);
    m_pWord169.assign(n, 0);
    m_pByte171.assign(n, 0);
    m_pRecordTime.assign(n, CTime());
    m_pLatitude.assign(n, 0.0);
    m_pLongitude.assign(n, 0.0);
    m_pDateTime.assign(n, CTime());
    m_pGpsTime.assign(n, CTime());
    m_pText24.assign(n, CString());
    m_pText10.assign(n, CString());
    m_pCached.assign(n, 0.0);
    m_pCourse.assign(n, 0.0);
    m_pGpsState.assign(n, 0);
    m_pByte168.assign(n, 0);
    const std::size_t s = m_nSegments;
    m_pSegmentStart.assign(s + 1, 0);
    m_pSegmentRate.assign(s, 0);
    m_pSegmentRange.assign(s, {0, 0});
    m_segmentStartTime.assign(s, CTime());
    m_bReadFailed = false;
    m_nRecordsRead = 0;
    for (std::vector<std::int16_t>& counts : m_pEventCount) {
        counts.assign(s, 0);
    }
    m_nChannels = channels;
    m_pChannelLba.assign(channels, std::vector<DWORD>(n, kNone));
    m_pChannelSize.assign(channels, std::vector<DWORD>(n, 0));
    if (m_bExtraWord) {
        m_pExtraWord.assign(n, 0);
    }
    std::size_t parts = 0;
    for (std::size_t g = 0; g < s; ++g) {
        parts += static_cast<std::size_t>(logs[g].GetFileNames().GetSize());
    }
    m_parts.assign(parts, Part{});
    m_nPictureWidth = 0;
    m_nPictureHeight = 0;
    m_nJpegWidth = 0;
    m_nJpegHeight = 0;
    return true;
}

bool CPlaySequence::Close() {
    FreeArrays();
    CloseDecoder();
    m_bBuilt = false;
    m_nSegments = 0;
    m_nChannels = 0;
    m_nRecordsPerSecond = 1;
    m_posFirst = {};
    m_bHasPosition = 0;
    m_nPulseDivisor = 0;
    m_bPulseSpeed = 0;
    m_bExtraWord = 0;
    m_bReadFailed = false;
    m_nRecordsRead = 0;
    // Closed, the sequence lets go of the reader as the frame decoder does.
    if (m_pReader != nullptr) {
        m_pReader->ClearSectorCache();
        m_pReader = nullptr;
    }
    return true;
}

long long CPlaySequence::GetSegmentStart(int g) const {
    return At(m_pSegmentStart, g);
}

std::int16_t CPlaySequence::GetSegmentEventCount(int kind, int g) const {
    return kind >= 0 && kind < kEventKinds ? At(m_pEventCount[static_cast<std::size_t>(kind)], g) : 0;
}

DWORD CPlaySequence::GetChannelLba(int channel, long long i) const {
    return channel >= 1 && channel <= m_nChannels
               ? At(m_pChannelLba[static_cast<std::size_t>(channel - 1)], i, kNone)
               : kNone;
}

DWORD CPlaySequence::GetChannelSize(int channel, long long i) const {
    return channel >= 1 && channel <= m_nChannels
               ? At(m_pChannelSize[static_cast<std::size_t>(channel - 1)], i)
               : 0;
}

void CPlaySequence::PostProgress(BuildState& state, HWND progress) {
    if (progress == 0 || m_nCount == 0) {
        return;
    }
    const auto done = static_cast<std::uint64_t>(std::max(state.base + state.recordsMet, 0LL));
    const auto percent =
        static_cast<WPARAM>(std::min<std::uint64_t>(done * (1000000 / m_nCount) / 10000, 100));
    // The percentage, once for each value it takes.
    if (percent != state.lastProgress) {
        state.lastProgress = percent;
        PostMessage(progress, kMsgProgress, percent, 0);
    }
}

void CPlaySequence::StoreLogRecord(BuildState& state, long long index, int part, DWORD position,
                                   const CLogRecord& record) {
    const auto k = static_cast<std::size_t>(index);
    const Part& p = m_parts[static_cast<std::size_t>(part)];
    m_pLogPos[k] = position;
    ++m_nRecordsRead;
    m_pPartOfIndex[k] = static_cast<WORD>(part);
    m_pAccX[k] = record.GetShort(CLogRecord::kAccelX);
    m_pAccY[k] = record.GetShort(CLogRecord::kAccelY);
    m_pAccZ[k] = record.GetShort(CLogRecord::kAccelZ);
    m_pValue54[k] = static_cast<std::int32_t>(record.GetUInt(CLogRecord::kSpeed));
    m_pWord169[k] = record.GetWord(CLogRecord::kPulseCount);
    m_pByte171[k] = record.GetByte(CLogRecord::kByte171);
    const CTime time = p.usesOffset ? record.GetOffsetTime(p.timeOffset) : record.GetTime();
    m_pRecordTime[k] = time;
    m_pLatitude[k] = record.GetLatitude();
    m_pLongitude[k] = record.GetLongitude();
    m_pDateTime[k] = p.usesOffset ? record.AddTimeOffset(p.timeOffset) : record.GetTimeStamp().GetTime();
    m_pGpsTime[k] = record.GetGpsTime().GetTime();
    m_pText24[k] = record.GetFirstText().GetText();
    m_pText10[k] = record.GetSecondText().GetText();
    m_pCached[k] = record.GetSpeedKmh();
    m_pCourse[k] = record.GetValue58();
    m_pGpsState[k] = static_cast<BYTE>((record.GetGpsStatus() & 7) - 1);
    m_pByte168[k] = record.GetByte(CLogRecord::kByte168);
    if (m_bExtraWord) {
        m_pExtraWord[k] = record.GetShort(CLogRecord::kShort222);
    }
    if (const DWORD word = record.GetEventWord(); word != 0) {
        m_arrEventIndex.push_back(static_cast<std::int32_t>(index));
        m_arrEventFlags.push_back(word);
        std::int16_t& counter =
            m_pEventCount[static_cast<std::size_t>(EventKind(word))][static_cast<std::size_t>(state.segment)];
        counter = static_cast<std::int16_t>(counter + 1);
    }
    if (time.GetTime() != 0 && time < state.earliest) {
        state.earliest = time;
    }
    if (time > state.latest) {
        state.latest = time;
    }
    // Records per second: runs of records of one time, met from the newest backwards.
    const DWORD number = record.GetSampleCounter();
    if (state.havePrevious && time == state.previousTime && number < state.previousNumber) {
        ++state.run;
        ++state.segmentPairs;
    } else {
        if (state.havePrevious) {
            if (state.run == 2) {
                ++state.segmentPairs;
                ++state.pairs;
            } else {
                ++state.segmentSingles;
                ++state.singles;
            }
        }
        state.run = 1;
    }
    state.havePrevious = true;
    state.previousTime = time;
    state.previousNumber = number;
    if (record.GetUInt(CLogRecord::kLatitude) != 0 || record.GetUInt(CLogRecord::kLongitude) != 0) {
        m_posFirst = {record.GetLatitude(), record.GetLongitude()};
        m_bHasPosition = 1;
    }
}

BYTE CPlaySequence::ScanSlot(BuildState& state, int part, std::span<const BYTE> slot, DWORD sector,
                             DWORD position) {
    const DWORD head = U32(slot, 0);
    const bool logShaped = head == log_tags::kSampleFirst || head == log_tags::kSampleNext;
    const bool historyShaped = head == log_tags::kHistoryHead;
    if (!logShaped && !historyShaped) {
        if (++state.slotsSincePoll < kPollSlots) {
            return 1;
        }
        state.slotsSincePoll = 0;
        const int poll = PollCancelMessage();
        return static_cast<BYTE>(poll == kPollContinue ? 1 : poll);
    }
    state.slotsSincePoll = 0;
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return static_cast<BYTE>(poll);
    }
    const int partRegion = m_parts[static_cast<std::size_t>(part)].region;
    if (logShaped) {
        CLogRecord& record = state.record;
        record.Parse(slot, static_cast<int>(sector));
        if (!record.IsKnownKind()) {
            return 1;
        }
        ++state.recordsMet;
        const DWORD number = record.GetSampleCounter();
        // A record whose number lies outside its log's would land in another segment's indexes.
        if (!state.segmentUsable || number < state.startNumber || number > state.endNumber) {
            return 1;
        }
        const long long index = state.base + (number - state.startNumber);
        if (index >= static_cast<long long>(m_pLogPos.size()) ||
            m_pLogPos[static_cast<std::size_t>(index)] != kNone) {
            return 1;
        }
        StoreLogRecord(state, index, part, position, record);
        const bool first = record.GetUInt(CLogRecord::kFirstRefSector) != 0;
        return static_cast<BYTE>(
            FindVideo(state, index, partRegion,
                      record.GetUInt(first ? CLogRecord::kFirstRefSector : CLogRecord::kSecondRefSector),
                      record.GetUInt(first ? CLogRecord::kFirstRefSequence : CLogRecord::kSecondRefSequence),
                      (first ? record.GetFirstRefTime() : record.GetSecondRefTime()).GetTime(),
                      first ? kRegionClassNormal : kRegionClassEvent));
    }
    CHistoryRecord& history = state.history;
    history.Parse(slot);
    if (history.GetTailTag() != log_tags::kHistoryTail) {
        return 1;
    }
    const BYTE stepKind = history.GetByte(CHistoryRecord::kStepKind);
    const WORD step = history.GetWord(CHistoryRecord::kStepMinusOne);
    if (stepKind != 0 || step == 0 || step == 0xFFFF) {
        ++state.segmentSingles;
        ++state.singles;
    } else {
        state.segmentPairs += 10;
        state.pairs += 10;
    }
    if (const BYTE divisor = history.GetByte(CHistoryRecord::kPulsesPerTurn); divisor != 0) {
        state.pulse = std::make_pair(divisor, history.GetByte(CHistoryRecord::kPulseSpeedSwitch));
    }
    const DWORD number = history.GetRecordNumber();
    if (!state.segmentUsable || number < state.startNumber || number > state.endNumber) {
        return 1;
    }
    const long long index = state.base + (number - state.startNumber);
    if (index >= static_cast<long long>(m_pLogPos.size())) {
        return 1;
    }
    const bool first = history.GetUInt(CHistoryRecord::kFirstRefSector) != 0;
    return static_cast<BYTE>(FindVideo(
        state, index, partRegion,
        history.GetUInt(first ? CHistoryRecord::kFirstRefSector : CHistoryRecord::kSecondRefSector),
        history.GetUInt(first ? CHistoryRecord::kFirstRefSequence : CHistoryRecord::kSecondRefSequence),
        (first ? history.GetFirstRefTime() : history.GetSecondRefTime()).GetTime(), first ? 0x10 : 0x20));
}

BYTE CPlaySequence::ReadPart(BuildState& state, int part, std::span<const LogPartRun> runs, HWND progress) {
    // From the part's last record backwards: of two records with one number, the later one in
    // the file is met first and fills the index.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        const DWORD sectors = run->last - run->first + 1;
        const DWORD chunks = (sectors + kChunkSectors - 1) / kChunkSectors;
        const ST_VSD_INF& region = m_pReader->GetRegionTable(m_pReader->GetLayoutMode()).GetAt(run->region);
        for (DWORD q = chunks; q-- > 0;) {
            const DWORD chunkFirst = run->first + q * kChunkSectors;
            const DWORD count = std::min(kChunkSectors, sectors - q * kChunkSectors);
            const std::size_t bytes = std::size_t{count} * kCardSectorSize;
            state.chunk.assign(bytes, 0);
            m_pReader->SetCurrentRegion(run->region);
            if (!m_pReader->OpenRegionFile(run->region)) {
                return 0;
            }
            // A copy that begins in the middle of a card sector holds that sector's second record
            // at its very start.
            const std::int64_t origin = static_cast<std::int64_t>(m_pReader->GetRegionFileOrigin()) +
                                        static_cast<std::int64_t>(chunkFirst) * kCardSectorSize;
            DWORD from = chunkFirst;
            if (origin % static_cast<std::int64_t>(kCardSectorSize) != 0 && origin >= 256) {
                std::span<BYTE> second = std::span<BYTE>(state.chunk).subspan(kSlotBytes, kSlotBytes);
                if (!m_pReader->ReadHalfSector(second, std::uint64_t{chunkFirst} * kCardSectorSize,
                                               region.passNumber, region.formatId, region.areaWord)) {
                    if (m_pReader->GetState() == kReaderStateSourceLost) {
                        return kReaderStateSourceLost;
                    }
                    m_bReadFailed = true;
                    std::fill(second.begin(), second.end(), 0);
                }
                ++from;
            }
            if (from <= chunkFirst + count - 1) {
                const DWORD readCount = chunkFirst + count - from;
                const std::span<BYTE> target =
                    std::span<BYTE>(state.chunk).subspan(std::size_t{from - chunkFirst} * kCardSectorSize);
                if (!m_pReader->ReadSectors(target, std::uint64_t{from} * kCardSectorSize, readCount,
                                            region.passNumber, region.formatId, region.areaWord)) {
                    if (m_pReader->GetState() == kReaderStateSourceLost) {
                        return kReaderStateSourceLost;
                    }
                    // A failing card loses the records of the sectors it cannot read, not the
                    // whole chunk's.
                    if (const BYTE read = ReadChunkAroundDamage(run->region, from, readCount, target);
                        read != 1) {
                        return read;
                    }
                }
            }
            for (DWORD j = 2 * count; j-- > 0;) {
                const DWORD sector = chunkFirst + j / 2;
                if (sector >= 0x80000000u) {
                    continue;
                }
                const DWORD position = 2 * sector + (j & 1);
                const std::span<const BYTE> slot(state.chunk.data() + std::size_t{j} * kSlotBytes,
                                                 kSlotBytes);
                if (const BYTE result = ScanSlot(state, part, slot, sector, position); result != 1) {
                    return result;
                }
                PostProgress(state, progress);
            }
        }
    }
    return 1;
}

BYTE CPlaySequence::ReadChunkAroundDamage(int region, DWORD first, DWORD count, std::span<BYTE> target) {
    const ST_VSD_INF& area = m_pReader->GetRegionTable(m_pReader->GetLayoutMode()).GetAt(region);
    CCardReader& reader = *m_pReader;
    CDamagedRunReader run(
        [&reader, &area](std::uint64_t sector, DWORD n, std::span<BYTE> bytes) {
            if (reader.ReadSectors(bytes, sector * kCardSectorSize, n, area.passNumber, area.formatId,
                                   area.areaWord)) {
                return CDamagedRunReader::Read::kDone;
            }
            return reader.GetState() == kReaderStateSourceLost ? CDamagedRunReader::Read::kEnded
                                                               : CDamagedRunReader::Read::kFailed;
        },
        [] { return PollCancelMessage(); });
    std::vector<bool> unreadable;
    if (!run.Load(first, count, target, unreadable)) {
        return run.Ended() > 0 ? static_cast<BYTE>(run.Ended()) : kReaderStateSourceLost;
    }
    if (run.UnreadableSectors() != 0) {
        m_bReadFailed = true;
    }
    return 1;
}

BYTE CPlaySequence::Build(std::span<const CQLLogList> logs, HWND progress) {
    m_bBuilt = false;
    if (m_pReader == nullptr || logs.size() != m_nSegments || m_nSegments == 0) {
        return 0;
    }
    BuildState state;
    {
        const CQLLogList& first = logs[0];
        const CLogRecord& start = first.GetStartRecord();
        state.earliest =
            first.UsesTimeOffset() ? start.GetOffsetTime(first.GetTimeOffset()) : start.GetTime();
    }
    int part = 0;
    for (int g = 0; g < m_nSegments; ++g) {
        const CQLLogList& log = logs[static_cast<std::size_t>(g)];
        if (log.GetKind() != 0) {
            m_pReader->SetLayoutMode(log.GetKind());
        }
        state.segment = g;
        m_segmentStartTime[static_cast<std::size_t>(g)] =
            log.UsesTimeOffset() ? log.GetStartRecord().GetOffsetTime(log.GetTimeOffset())
                                 : log.GetStartRecord().GetTime();
        state.startNumber = log.GetStartRecord().GetSampleCounter();
        state.endNumber = log.GetEndRecord().GetSampleCounter();
        state.segmentUsable = state.endNumber >= state.startNumber;
        const long long count =
            state.segmentUsable ? static_cast<long long>(state.endNumber - state.startNumber) + 1 : 0;
        m_pSegmentRange[static_cast<std::size_t>(g)] = {static_cast<std::int32_t>(state.startNumber),
                                                        static_cast<std::int32_t>(state.endNumber)};
        state.expected.reset();
        state.segmentPairs = 0;
        state.segmentSingles = 0;
        state.recordsMet = 0;
        for (int k = 0; k < log.GetFileNames().GetSize(); ++k, ++part) {
            Part& p = m_parts[static_cast<std::size_t>(part)];
            p.name = log.GetFileNames()[k];
            p.fileId = k < log.GetEndSequences().GetSize() ? log.GetEndSequences()[k] : 0;
            p.byte210 = log.GetEndRecord().GetFormatId();
            p.key = static_cast<std::int32_t>(log.GetLogKey());
            p.timeOffset = log.GetTimeOffset();
            p.usesOffset = log.UsesTimeOffset();
            const std::vector<LogPartRun> runs = LogPartRuns(*m_pReader, log, k);
            if (runs.empty() || !m_pReader->OpenRegionFile(runs.back().region)) {
                return 0;
            }
            p.region = runs.back().region;
            if (const BYTE result = ReadPart(state, part, runs, progress); result != 1) {
                return result;
            }
        }
        m_pSegmentStart[static_cast<std::size_t>(g)] = static_cast<std::int32_t>(state.base);
        m_pSegmentRate[static_cast<std::size_t>(g)] = state.segmentPairs > state.segmentSingles ? 2 : 1;
        state.base += count;
    }
    return FinishBuild(state);
}

BYTE CPlaySequence::FinishBuild(BuildState& state) {
    m_pSegmentStart[m_nSegments] = static_cast<std::int32_t>(state.base);
    m_timeFirst = state.earliest;
    m_timeLast = state.latest;
    if (m_nRecordsRead == 0) {
        // No record was read: the sequence knows no time, not one of 1970.
        m_timeFirst = CTime();
        m_timeLast = CTime();
    } else if (!(m_timeLast > m_timeFirst)) {
        // The times of the first and the last record read, never of an index without one.
        const auto read = [this](long long i) { return HasRecord(i); };
        long long head = 0;
        while (!read(head)) {
            ++head;
        }
        long long tail = static_cast<long long>(m_nCount) - 1;
        while (!read(tail)) {
            --tail;
        }
        m_timeFirst = m_pRecordTime[static_cast<std::size_t>(head)];
        m_timeLast = m_pRecordTime[static_cast<std::size_t>(tail)];
    }
    m_nRecordsPerSecond = state.pairs > state.singles ? 2 : 1;
    if (!state.sizeKnown) {
        m_nPictureWidth = kDefaultWidth;
        m_nPictureHeight = kDefaultHeight;
    }
    if (state.pulse && state.pulse->first != 0 && state.pulse->first != 1) {
        m_nPulseDivisor = state.pulse->second != 0 ? state.pulse->first : 0;
        m_bPulseSpeed = state.pulse->second;
    }
    m_nJpegWidth = static_cast<DWORD>(m_nPictureWidth);
    m_nJpegHeight = static_cast<DWORD>(m_nPictureHeight);
    m_nVideoKind = state.anyBlock && state.anyH264 ? kVideoH264 : kVideoJpeg;
    if (m_nVideoKind == kVideoH264 && !OpenDecoder()) {
        return 0;
    }
    m_bBuilt = true;
    return 1;
}
