// CRawCardData: the acceleration extraction. The chosen continuous recordings are walked sector by
// sector and cut into pieces where the recorder marks a new recording and by the clock (two-minute
// pieces, CExtractClock); each piece keeps its samples (three accelerations and the auxiliary value
// of each sensor block) and counts, per channel, the samples that lie further from the recording's
// mean than the channel's limit. The pieces of at least 118 seconds with the largest counts make
// the extraction list, each with areas of its own whose chunk headers are made up from sensor
// blocks where a piece begins or ends inside a recorded area.
#include "loading/card_reader.h"
#include "loading/entry_operations.h"
#include "loading/extract_clock.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "records/chunk_header.h"
#include "records/damage_edge.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace {

constexpr int kChannels = 4;
// Sensor block offsets of the four channels: accelerations X, Y, Z and the auxiliary value.
constexpr int kChannelOffsets[kChannels] = {70, 72, 74, 84};
// Most sectors after an unreadable one that the walk of an area that runs over the ring's end
// searches for the stretch's end before its last stretch: more than any frame's unit.
constexpr std::uint64_t kMostPassedSectors = 0x10000;
// Pieces shorter than this are not kept.
constexpr std::int64_t kMinimumPieceSeconds = 118;
// The most frames a second the recorders write. A piece's buffers are sized by the recording's
// rate, a 16-bit value of the card: one that names more is damaged and gets buffers of this rate,
// whose samples beyond are counted, not kept.
constexpr WORD kMaxRecorderFrameRate = 30;

using Samples = std::array<std::vector<std::int16_t>, kChannels>;

// One recording's walk: the pieces it cuts and the sums of its samples.
class CExtraction {
public:
    CExtraction(CCardReader& reader, std::array<WORD, kChannels> limits)
        : m_reader(reader), m_limits(limits) {}

    // Walks the recording's areas (progress to the window after each). 1 walked; 0 a region could
    // not be opened or a sector not read (the recording gives nothing); 2 or 4 stopped.
    int Walk(const CQLRecList& recording, HWND progress);
    // Adds the recording's counted pieces to the list in the order of their totals, keeping at
    // most the list's first keep entries; true when the recording gave samples.
    bool Finish(CUnitArray<CQLRecList>& list, WORD keep);
    // Drops what a walk that did not end left.
    void Abandon();
    // Whether a walk met sectors the card could not read (and passed them).
    bool ReadFailed() const { return m_readFailed; }

private:
    // A piece cut from the recording, long enough to be listed, with the samples it stored.
    struct Piece {
        CQLRecList entry;
        Samples samples;
    };

    int WalkArea(const CQLAreaDat& area);
    // Where the stretch the card cannot read that begins at sector s ends: the distance from s of
    // the first sector after it that reads, span when none of the span sectors from s does;
    // nothing when the job was stopped (poll says which) or a read failed for another reason than
    // the card (the walk then ends as before).
    std::optional<std::uint64_t> PassUnreadStretch(DWORD s, std::uint64_t span, DWORD fileNumber, DWORD key,
                                                   int& poll);
    void OnStartHeader(const CChunkHeader& header);
    void OnEndHeader(const CChunkHeader& header);
    void OnBlock(const CSensorBlock& block);
    void CloseFromPreviousBlock();
    CQLAreaDat MakeArea(const CChunkHeader& start, const CChunkHeader& end, bool realEnd) const;
    void MoveWorking();
    void StartPiece(const CSensorBlock& block);
    void ResetWorking();

    CCardReader& m_reader;
    std::array<WORD, kChannels> m_limits;
    std::vector<BYTE> m_buffer = std::vector<BYTE>(kCardSectorSize);

    const CQLRecList* m_recording = nullptr;
    const CQLAreaDat* m_area = nullptr;
    BYTE m_cameraBits = 0;
    BYTE m_formatId = 0;
    WORD m_units = 1;
    std::array<std::int64_t, kChannels> m_sums{};
    std::uint64_t m_taken = 0;
    DWORD m_currentId = 0;
    WORD m_lastMarkWord = 0;
    BYTE m_lastMarkByte = 0;
    CExtractClock m_clock;
    CTime m_pieceFirstTime;
    std::array<DWORD, 2> m_lastBlock{};
    DWORD m_pieceFirstBlock = 0;
    CString m_text10;
    CString m_text24;
    bool m_startSeen = false;
    bool m_endSeen = false;
    CChunkHeader m_start;
    // m_start was made up where a piece was cut (StartPiece), not read or made up by the loader.
    bool m_startAtCut = false;
    DWORD m_secondCameraFrames = 0;
    CQLRecList m_working;
    // The working piece's samples, room for m_units two-minute pieces' worth reserved.
    Samples m_samples;
    DWORD m_pieceSamples = 0;
    DWORD m_otherBlocks = 0;
    std::vector<Piece> m_pieces;
    CTime m_recordingStart;
    CTime m_recordingEnd;
    std::optional<CSensorBlock> m_previous;
    bool m_readFailed = false;
};

void CExtraction::ResetWorking() {
    m_working.Reset();
    for (std::vector<std::int16_t>& channel : m_samples) {
        channel.clear();
        channel.reserve(std::size_t{m_units} * CQLRecList::kSamplesPerFrame);
    }
    m_pieceSamples = 0;
    m_otherBlocks = 0;
    m_lastBlock = {0, 0};
}

int CExtraction::Walk(const CQLRecList& recording, HWND progress) {
    m_recording = &recording;
    const CQLAreaDat& first = recording.GetAreas()[0];
    const CQLAreaDat& last = recording.GetAreas()[recording.GetAreaCount() - 1];
    const CAreaHeader& firstEnd = first.GetEndHeader();
    m_cameraBits = recording.GetAreaMix();
    m_formatId = firstEnd.GetFormatId();
    m_currentId = firstEnd.GetRecordingId();
    m_recordingStart = firstEnd.GetStartTime(firstEnd.GetTimeCorrectionKey());
    m_recordingEnd = last.GetEndHeader().GetEndTime(last.GetEndHeader().GetTimeCorrectionKey());
    m_sums = {};
    m_taken = 0;
    m_lastMarkWord = 0;
    m_lastMarkByte = 0;
    m_clock.Reset();
    m_pieceFirstBlock = 0;
    m_text10.Empty();
    m_text24.Empty();
    m_startSeen = false;
    m_endSeen = false;
    m_secondCameraFrames = 0;
    m_previous.reset();
    m_readFailed = false;
    m_pieces.clear();
    m_start = first.GetStartHeader().ToChunkHeader();
    m_startAtCut = false;
    if (m_start.IsStartTag()) {
        if (m_start.IsSynthesised()) {
            m_start.SetUInt(CChunkHeader::kFirstSector, first.GetFirstSector());
        }
        m_startSeen = true;
    }
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return poll;
    }
    // The buffers hold a two-minute piece with two seconds to spare at the recording's own rate;
    // samples beyond them are counted, not kept.
    m_units = std::clamp<WORD>(recording.GetFrameRate(), 1, kMaxRecorderFrameRate);
    ResetWorking();
    const int areas = recording.GetAreaCount();
    const int step = 10000 / areas;
    for (int k = 0; k < areas; ++k) {
        if (const int result = WalkArea(recording.GetAreas()[k]); result != 1) {
            return result;
        }
        if (progress != 0) {
            PostMessage(progress, kMsgProgress, static_cast<WPARAM>(k * step / 100), 0);
        }
    }
    return 1;
}

int CExtraction::WalkArea(const CQLAreaDat& area) {
    m_area = &area;
    const CAreaHeader& end = area.GetEndHeader();
    const DWORD fileNumber = end.GetSequence();
    const DWORD key = end.GetTimeCorrectionKey();
    if (area.GetLayoutMode() != 0) {
        m_reader.SetLayoutMode(area.GetLayoutMode());
    }
    int region = m_reader.GetCurrentRegion();
    if (!m_reader.FindRegion(area.GetFileName(), end.GetFirstSector(), fileNumber, region) ||
        !m_reader.OpenRegionFile(region)) {
        return 0;
    }
    m_reader.SetCurrentRegion(region);
    CChunkHeader header;
    CSensorBlock block;
    const DWORD last = end.GetLastSector();
    // An area over the ring's end wrote its first blocks in the pass before its end header's, and
    // its last sector lies before its first: the walk meets the last sector only after the reader
    // stepped it from the ring's end to the ring's first sector.
    const DWORD leastSequence = std::min(area.GetStartSequence(), fileNumber);
    bool inLastStretch = !area.RunsOverRingEnd();
    DWORD s = end.GetFirstSector();
    while (!inLastStretch || s <= last) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        int current = m_reader.GetCurrentRegion();
        const DWORD unstepped = s;
        // A folder of PC copies keeps an area over the ring's end as a run of each pass: the run
        // before the ring's end is stepped in with the pass that wrote it.
        if (!m_reader.StepAcrossRegion(s, inLastStretch ? fileNumber : leastSequence, current)) {
            break;
        }
        if (s < unstepped) {
            inLastStretch = true;
            if (s > last) {
                break;
            }
        }
        m_reader.SetCurrentRegion(current);
        const std::uint64_t errorsBefore = m_reader.GetReadErrorCount();
        if (!m_reader.ReadSector(m_buffer, s, fileNumber, m_formatId, key)) {
            if (m_reader.GetReadErrorCount() == errorsBefore) {
                return 0;
            }
            // A stretch the card cannot read costs the samples it held, not the recording: the walk
            // goes on at the first sector after it, found in reads by the doublings of its length.
            m_readFailed = true;
            const std::uint64_t span = inLastStretch ? std::uint64_t{last} - s + 1 : kMostPassedSectors;
            int poll = kPollContinue;
            const std::optional<std::uint64_t> edge = PassUnreadStretch(s, span, fileNumber, key, poll);
            if (poll != kPollContinue) {
                return poll;
            }
            if (!edge || *edge >= span || std::uint64_t{s} + *edge >= kNoSector) {
                break;
            }
            s = static_cast<DWORD>(s + *edge);
            continue;
        }
        header.Parse(m_buffer);
        std::uint64_t next = std::uint64_t{s} + 1;
        if (header.IsStartTag()) {
            OnStartHeader(header);
        } else if (header.IsEndTag()) {
            OnEndHeader(header);
        } else {
            block.Parse(m_buffer);
            if (block.IsValidD101(leastSequence, m_formatId)) {
                OnBlock(block);
                // A block that names no length still moves the walk on.
                next = std::uint64_t{s} + std::max<DWORD>(block.GetBlockCount(), 1);
            }
        }
        if (inLastStretch && next > last) {
            break;
        }
        if (next >= kNoSector) {
            break;
        }
        s = static_cast<DWORD>(next);
    }
    // An area whose end the card could not give (now, or when the list was loaded, which then ends
    // the area at the last frame it found) closes at the last block the walk met, as a piece cut
    // inside an area does.
    if (m_startSeen && !m_endSeen && (m_readFailed || m_recording->GetUnreadAtLoad() != 0)) {
        CloseFromPreviousBlock();
        m_startSeen = false;
        // The piece ends where the load lost the recording's end: its outputs name that end as
        // the part the card did not give.
        const CQLAreaDat& lastArea = m_recording->GetAreas()[m_recording->GetAreaCount() - 1];
        if (&area == &lastArea && m_recording->GetUnreadAtLoad() != 0 && end.IsSynthesised()) {
            m_working.AddUnreadAtLoad(m_recording->GetUnreadAtLoad());
        }
    }
    return 1;
}

std::optional<std::uint64_t> CExtraction::PassUnreadStretch(DWORD s, std::uint64_t span, DWORD fileNumber,
                                                            DWORD key, int& poll) {
    std::vector<BYTE> probe(kCardSectorSize);
    return FindDamageEdge(span, [&](std::uint64_t d) {
        if ((poll = PollCancelMessage()) != kPollContinue || std::uint64_t{s} + d >= kNoSector) {
            return DamageProbe::kStop;
        }
        const std::uint64_t errorsBefore = m_reader.GetReadErrorCount();
        if (m_reader.ReadSector(probe, static_cast<DWORD>(s + d), fileNumber, m_formatId, key)) {
            return DamageProbe::kReadable;
        }
        return m_reader.GetReadErrorCount() != errorsBefore ? DamageProbe::kUnreadable : DamageProbe::kStop;
    });
}

void CExtraction::OnStartHeader(const CChunkHeader& header) {
    m_start = header;
    m_startAtCut = false;
    if (header.GetChannel() != 0) {
        return;
    }
    m_startSeen = true;
    if (m_lastMarkWord != 0 && m_lastMarkByte != 0 && header.GetRecordingId() != m_currentId) {
        // The recorder began another recording here: what was cut so far is one piece.
        MoveWorking();
    }
    m_currentId = header.GetRecordingId();
}

void CExtraction::OnEndHeader(const CChunkHeader& header) {
    if (header.GetChannel() != 0) {
        m_secondCameraFrames = header.GetPositionMark();
    } else {
        m_endSeen = true;
    }
    if (!m_startSeen || !m_endSeen) {
        return;
    }
    CChunkHeader end = header;
    const bool madeUpStart = m_start.IsSynthesised();
    if (madeUpStart) {
        end.SetStartTime(m_start.GetStartDateTime().GetTime());
        end.SetUInt(CChunkHeader::kFirstSector, m_start.GetFirstSector());
    }
    if (m_cameraBits == 2) {
        end.SetStartTime(m_pieceFirstTime);
    }
    CQLAreaDat area = MakeArea(m_start, end, true);
    area.SetStartsAtCut(m_startAtCut);
    std::int64_t frames = m_cameraBits == 2 ? m_secondCameraFrames : end.GetPositionMark();
    if (madeUpStart) {
        frames -= m_pieceFirstBlock;
        area.SetFirstFrameId(m_pieceFirstBlock);
        m_pieceFirstBlock = 0;
    }
    area.SetFrameCount(static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 0, INT32_MAX)));
    m_working.GetAreas().Add(area);
    m_startSeen = false;
    m_endSeen = false;
}

void CExtraction::OnBlock(const CSensorBlock& block) {
    if (m_pieceSamples == 0 && m_otherBlocks == 0) {
        m_pieceFirstTime = block.GetFrameTime();
    }
    const WORD markWord = block.GetWord(CSensorBlock::kStartWord);
    const BYTE markByte = block.GetByte(CSensorBlock::kStartFlag);
    m_lastMarkWord = markWord;
    m_lastMarkByte = markByte;
    const CTime clock = block.GetFrameInfo().GetSecondDateTime().GetTime();
    bool cut = false;
    if (markWord != 0 && markByte != 0 && block.GetTypeByte() == 1 && block.GetRecordingId() != m_currentId) {
        cut = true;
        if (m_start.IsStartTag() && !m_working.HasAreas()) {
            CloseFromPreviousBlock();
        }
        MoveWorking();
        StartPiece(block);
        m_currentId = block.GetRecordingId();
    }
    if (!cut && m_clock.StartsPiece(clock, block.GetByte(9))) {
        CloseFromPreviousBlock();
        MoveWorking();
        StartPiece(block);
    }

    const BYTE camera = block.GetByte(24);
    if (((m_cameraBits & 1) != 0 && camera == 0) || (m_cameraBits == 2 && camera == 1)) {
        if (m_pieceSamples < std::size_t{m_units} * CQLRecList::kSamplesPerFrame) {
            for (int c = 0; c < kChannels; ++c) {
                m_samples[static_cast<std::size_t>(c)].push_back(block.GetShort(kChannelOffsets[c]));
            }
        }
        for (int c = 0; c < kChannels; ++c) {
            m_sums[static_cast<std::size_t>(c)] += block.GetShort(kChannelOffsets[c]);
        }
        ++m_pieceSamples;
        ++m_taken;
    } else if (m_cameraBits != 2 && camera == 1) {
        ++m_otherBlocks;
    }
    m_clock.Pass(clock);
    if (m_text10.IsEmpty()) {
        m_text10 = block.GetFrameInfo().GetSecondText().GetText();
    }
    if (m_text24.IsEmpty()) {
        m_text24 = block.GetFrameInfo().GetFirstText().GetText();
    }
    if (camera < m_lastBlock.size()) {
        m_lastBlock[camera] = block.GetBlockId();
    }
    m_previous = block;
}

void CExtraction::CloseFromPreviousBlock() {
    if (!m_previous) {
        return;
    }
    CChunkHeader end;
    FillChunkHeaderFromSensorBlock(*m_previous, 1, end);
    const DWORD b = m_lastBlock[m_cameraBits == 2 ? 1 : 0];
    end.SetPositionMark(b + 1);
    end.SetStartTime(m_pieceFirstTime);
    end.SetUInt(CChunkHeader::kFirstSector, m_start.GetFirstSector());
    CQLAreaDat area = MakeArea(m_start, end, false);
    area.SetStartsAtCut(m_startAtCut);
    const std::int64_t frames = std::int64_t{b} - m_start.GetPositionMark() + 1;
    area.SetFrameCount(static_cast<std::int32_t>(std::clamp<std::int64_t>(frames, 0, INT32_MAX)));
    if (m_start.IsSynthesised()) {
        area.SetFirstFrameId(m_pieceFirstBlock);
    }
    m_working.GetAreas().Add(area);
}

CQLAreaDat CExtraction::MakeArea(const CChunkHeader& start, const CChunkHeader& end, bool realEnd) const {
    CQLAreaDat area;
    area.SetHeaders(start, end);
    area.SetFileName(m_area->GetFileName());
    area.SetLayoutMode(m_area->GetLayoutMode());
    area.SetKindCode(static_cast<std::int32_t>(m_reader.GetCurrentRegionTag()));
    area.SetSourceInfo(m_reader.GetCurrentRegionBaseOffset(), m_reader.GetCurrentRegionKey());
    if (!realEnd || end.GetRecSettings().GetSecondText().IsEmpty()) {
        area.SetEndTexts(m_text10, m_text24);
    }
    return area;
}

void CExtraction::MoveWorking() {
    CQLRecList::ExtractCounts& counts = m_working.GetExtractCounts();
    counts.samples = m_pieceSamples;
    counts.otherCameraBlocks = m_otherBlocks;
    counts.recordingStart = m_recordingStart;
    counts.recordingEnd = m_recordingEnd;
    // A piece without an area has no length to keep it by, and a short one is never listed: only
    // the pieces the list may take wait for the recording's mean, with the samples they stored.
    if (m_working.HasAreas()) {
        const int last = m_working.GetAreaCount() - 1;
        const std::int64_t seconds =
            m_working.GetAreaEndTime(last).GetTime() -
            m_working.GetAreas()[0].GetEndHeader().GetStartDateTime().GetTime().GetTime();
        if (seconds >= kMinimumPieceSeconds) {
            Piece& piece = m_pieces.emplace_back(Piece{std::move(m_working), std::move(m_samples)});
            for (std::vector<std::int16_t>& channel : piece.samples) {
                channel.shrink_to_fit();
            }
        }
    }
    ResetWorking();
}

void CExtraction::StartPiece(const CSensorBlock& block) {
    m_pieceFirstBlock = block.GetBlockId();
    m_pieceFirstTime = block.GetFrameTime();
    m_start = CChunkHeader();
    FillChunkHeaderFromSensorBlock(block, 0, m_start);
    m_start.SetByte(CChunkHeader::kMargin, m_recording->GetMargin());
    m_startAtCut = true;
}

bool CExtraction::Finish(CUnitArray<CQLRecList>& list, WORD keep) {
    if (m_working.HasAreas()) {
        MoveWorking();
    }
    if (m_taken == 0) {
        Abandon();
        return false;
    }
    // Sums scaled by the smallest power of ten above the sample count keep the mean's digits.
    std::int64_t scale = 10;
    while (static_cast<std::uint64_t>(scale) <= m_taken) {
        scale *= 10;
    }
    std::array<__int128, kChannels> means{};
    for (int c = 0; c < kChannels; ++c) {
        means[static_cast<std::size_t>(c)] = static_cast<__int128>(m_sums[static_cast<std::size_t>(c)]) *
                                             scale / static_cast<__int128>(m_taken);
    }
    for (Piece& piece : m_pieces) {
        CQLRecList& entry = piece.entry;
        CQLRecList::ExtractCounts& counts = entry.GetExtractCounts();
        counts.exceed = {};
        std::int64_t frames = 0;
        for (int a = 0; a < entry.GetAreaCount(); ++a) {
            frames += std::max(entry.GetAreas()[a].GetFrameCount(), 0);
        }
        // Only the samples the buffers hold are counted.
        const std::size_t stored = piece.samples[0].size();
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(frames), stored);
        for (int c = 0; c < kChannels; ++c) {
            const std::vector<std::int16_t>& samples = piece.samples[static_cast<std::size_t>(c)];
            const __int128 limit = static_cast<__int128>(scale) * m_limits[static_cast<std::size_t>(c)];
            for (std::size_t j = 0; j < n; ++j) {
                __int128 distance =
                    static_cast<__int128>(scale) * samples[j] - means[static_cast<std::size_t>(c)];
                if (distance < 0) {
                    distance = -distance;
                }
                if (distance > limit) {
                    ++counts.exceed[static_cast<std::size_t>(c)];
                }
            }
        }
        const std::uint64_t total = counts.Total();
        int at = list.GetSize();
        for (int k = 0; k < list.GetSize(); ++k) {
            if (list[k].GetExtractCounts().Total() < total) {
                at = k;
                break;
            }
        }
        // A piece behind the entries the list keeps would be cut off at the end.
        if (at >= keep) {
            continue;
        }
        entry.AllocateSampleBuffers(m_units);
        for (int c = 0; c < kChannels; ++c) {
            const std::vector<std::int16_t>& samples = piece.samples[static_cast<std::size_t>(c)];
            std::copy(samples.begin(), samples.end(), entry.GetSampleBuffer(c).begin());
        }
        list.InsertAt(at, std::move(entry));
        if (list.GetSize() > keep) {
            list.SetSize(keep);
        }
    }
    m_pieces.clear();
    m_working.Reset();
    return true;
}

void CExtraction::Abandon() {
    m_pieces.clear();
    m_working.Reset();
}

} // namespace

BYTE CRawCardData::BuildAccelExtractList(std::span<const WORD> indexes, DWORD limits01, DWORD limits23,
                                         WORD extractCount, HWND progress) {
    m_extractList.RemoveAll();
    m_extractReadFailed = false;
    auto step = [progress](std::size_t done) {
        if (progress != 0) {
            PostMessage(progress, kMsgJobStep, static_cast<WPARAM>(done), 0);
        }
    };
    step(0);
    if (m_reader == nullptr) {
        return 0;
    }
    const std::array<WORD, kChannels> limits = {
        static_cast<WORD>(limits01 & 0xFFFF), static_cast<WORD>(limits01 >> 16),
        static_cast<WORD>(limits23 & 0xFFFF), static_cast<WORD>(limits23 >> 16)};
    CExtraction extraction(*m_reader, limits);
    BYTE result = 0;
    for (std::size_t i = 0; i < indexes.size(); ++i) {
        // Only recordings of the list that hold areas can be walked.
        const WORD index = indexes[i];
        if (index >= m_normalList.GetSize() || !m_normalList[index].HasAreas()) {
            step(i + 1);
            continue;
        }
        const int walked = extraction.Walk(m_normalList[index], progress);
        if (walked == kResultCancelled || walked == kResultAborted) {
            return static_cast<BYTE>(walked);
        }
        m_extractReadFailed = m_extractReadFailed || extraction.ReadFailed() ||
                              (walked != 1 && m_normalList[index].GetUnreadAtLoad() != 0);
        if (walked == 1) {
            if (extraction.Finish(m_extractList, extractCount)) {
                result = 1;
            }
        } else {
            extraction.Abandon();
        }
        step(i + 1);
    }
    if (m_extractList.GetSize() > extractCount) {
        m_extractList.SetSize(extractCount);
    }
    return result;
}
