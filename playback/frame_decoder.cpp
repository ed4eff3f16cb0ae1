// CFrameDecoder: lifetime, attaching and opening a recording (sizes, rates, cameras, sound, events
// and a first position from the areas' end and start records), the decoders, and event labels.
#include "playback/frame_decoder.h"

#include "cardformat/recorder_models.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "playback/frame_unit.h"
#include "playback/picture_ops.h"
#include "records/chunk_header.h"
#include "records/event_labels.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace {

// Most frames a recording may claim: the arrays of a bogus frame total stay bounded (16M frames
// are more than six days at 30 frames a second).
constexpr DWORD kMaxFrames = 1u << 24;
// Channels whose values the opening collects.
constexpr int kChannels = 8;

struct VideoSize {
    int width;
    int height;
};

constexpr VideoSize kVideoSizes[] = {
    {640, 480},   {320, 120},   {320, 240},   {640, 240},   {640, 480},   {720, 240},   {720, 480},
    {1280, 720},  {1280, 960},  {1440, 1080}, {1920, 1080}, {2560, 1080}, {1536, 1080}, {640, 360},
    {640, 480},   {2560, 1440}, {2048, 1440}, {640, 450},   {1024, 720},  {1280, 640},  {2048, 1024},
    {2560, 1280}, {1792, 756},  {1920, 1440}, {1024, 576},  {960, 720},   {1824, 1368},
};

} // namespace

bool VideoSizeFromCode(BYTE code, int& width, int& height) {
    const VideoSize& size = code < std::size(kVideoSizes) ? kVideoSizes[code] : kVideoSizes[0];
    width = size.width;
    height = size.height;
    return true;
}

CFrameDecoder::CFrameDecoder() = default;

CFrameDecoder::~CFrameDecoder() {
    Close();
    ReleaseCamera(m_main);
    ReleaseCamera(m_sub);
}

bool CFrameDecoder::AttachRecording(const CQLRecList& recording, CCardReader* reader) {
    m_nFrames = static_cast<DWORD>(std::max(recording.GetFrameTotal(), 0));
    m_nRegionTag = recording.GetRegionTag();
    m_pReader = reader;
    m_nAreas = static_cast<WORD>(std::min(recording.GetAreaCount(), 0xFFFF));
    m_pAreas.RemoveAll();
    for (int a = 0; a < m_nAreas; ++a) {
        m_pAreas.Add(recording.GetAreas().GetAt(a));
    }
    m_pAreaIndexed = std::make_unique<std::atomic<BYTE>[]>(std::max<std::size_t>(m_nAreas, 1));
    m_unreadSegments.assign(m_nAreas, false);
    ForgetUnread();
    m_nSubChannels = recording.GetMargin();
    m_nChannelMask = recording.GetAreaMix();
    m_nTimeKey = static_cast<std::int32_t>(recording.GetTimeKey());
    m_nTimeCorr = recording.GetTimeCorrection();
    switch (m_nRegionTag) {
    case 31:
    case 34:
    case 52:
    case 53:
    case 58:
    case 59:
    case 62:
    case 63:
        m_bPerFrameWord = 1;
        break;
    default:
        m_bPerFrameWord = 0;
        break;
    }
    // The frame total comes from the card: every frame takes at least two sectors of its areas
    // (an area over the ring's end at most the card's sectors from its first to the card's end and
    // from the card's start to its last).
    std::uint64_t sectors = 0;
    const std::uint64_t cardSectors = reader != nullptr ? reader->GetTotalSectors() : 0;
    for (int a = 0; a < m_nAreas; ++a) {
        const DWORD first = m_pAreas[a].GetFirstSector();
        const DWORD last = m_pAreas[a].GetLastSector();
        if (last >= first) {
            sectors += std::uint64_t{last} - first + 1;
        } else if (cardSectors > first) {
            sectors += cardSectors - first + std::uint64_t{last} + 1;
        }
    }
    m_nFrames = static_cast<DWORD>(std::min<std::uint64_t>({m_nFrames, sectors / 2, kMaxFrames}));
    return true;
}

DWORD CFrameDecoder::EventWord(BYTE low, BYTE bits, BYTE second, BYTE third, BYTE number, int a) const {
    DWORD word = low | ((bits & 0x04) != 0 ? 0x10u : 0u) | DWORD{second} << 8 | DWORD{third} << 16;
    // The region tag is the model number its copy names.
    if (HasNumberedTriggers(m_pAreas[a].GetRegionTag()) && (second & 0x01) != 0) {
        word &= ~DWORD{0x100};
        if ((bits & 0x20) != 0 && second == 1) {
            word |= kNumberedTriggerBit | DWORD{number} << 28;
        }
    }
    return word;
}

BYTE CFrameDecoder::ScanRecording() {
    StopWorkers();
    m_pFrameArea.Allocate(m_nFrames, kNoArea);
    AllocateFrameIndex();

    m_nCodec = kCodecH264;
    m_nChannelModeBits = 0;
    m_nFrameSoundBytes = 0;
    if (m_pReader == nullptr || m_nAreas == 0) {
        return 0;
    }
    m_pReader->SetLayoutMode(m_pAreas[m_nAreas - 1].GetLayoutMode());
    std::array<BYTE, kChannels> sizeCode{};
    std::array<BYTE, kChannels> rateUnit{};
    std::array<WORD, kChannels> rateValue{};
    // The same from the start headers: a card that can no longer read the end of a recording
    // still says its size and rate there, and a rate of 0 would play it a frame a second.
    std::array<BYTE, kChannels> startSizeCode{};
    std::array<BYTE, kChannels> startRateUnit{};
    std::array<WORD, kChannels> startRateValue{};
    BYTE pulse1 = 0;
    BYTE pulse2 = 0;
    bool sound = false;
    const BYTE everyCamera = static_cast<BYTE>((1u << std::min<int>(m_nSubChannels + 1, kChannels)) - 1);
    // Whether any sector of the areas could be read: an open that read nothing knows nothing of
    // the recording and fails, rather than showing sizes it never read.
    bool anyRead = false;

    // Areas whose end scan the card cut short with a failed read before it knew the sound, and
    // the sector of each area's first frame block (kNone before the event scan meets it).
    std::vector<bool> endUnread(m_nAreas, false);
    std::vector<DWORD> firstBlock(m_nAreas, kNone);

    std::vector<BYTE> buffer(kCardSectorSize);
    CChunkHeader header;
    CSensorBlock block;
    // What a frame's closing block says of its camera, wherever the scan met it: the camera, its
    // size and rate where nothing said them before, the coding and the sound.
    auto takeClosingBlock = [&](BYTE& found, BYTE& closed) {
        if (block.GetDataSize() != 0) {
            sound = true;
            if (m_nFrameSoundBytes == 0) {
                m_nFrameSoundBytes = block.GetDataSize();
            }
        }
        const BYTE c = block.GetByte(24);
        if (c <= m_nSubChannels && c < kChannels) {
            found |= static_cast<BYTE>(1u << c);
            closed |= static_cast<BYTE>(1u << c);
            if (sizeCode[c] == 0) {
                sizeCode[c] = block.GetByte(25);
            }
            if (rateUnit[c] == 0) {
                rateUnit[c] = block.GetByte(28);
            }
            if (rateValue[c] == 0) {
                rateValue[c] = block.GetWord(29);
            }
            if (block.GetWord(414) == 3 && c < 4) {
                m_nChannelModeBits |= static_cast<BYTE>(1u << (2 * c + 1));
            }
        }
        if (block.GetByte(9) == 1) {
            m_nCodec = kCodecJpeg;
        }
    };
    auto readSector = [&](int a, DWORD sector, bool& read) -> int {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return poll;
        }
        const AreaIdentity id = Identity(a);
        read = m_pReader->ReadSector(buffer, sector, id.fileId, id.formatId, id.key);
        anyRead = anyRead || read;
        if (!read && m_pReader->GetState() == kReaderStateSourceLost) {
            return kReaderStateSourceLost;
        }
        return kPollContinue;
    };

    for (int a = m_nAreas - 1; a >= 0; --a) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return static_cast<BYTE>(poll);
        }
        const CQLAreaDat& area = m_pAreas[a];
        const AreaIdentity id = Identity(a);
        if (!SelectArea(a, area.GetLastSector())) {
            continue;
        }
        // End scan: backwards from the area's last sector over its end headers and closing blocks.
        // The sound may follow the frames of any camera, so the scan reads a closing block of
        // every camera before it stops, unless one already carried sound.
        BYTE found = 0;
        BYTE closed = 0;
        DWORD sector = area.GetLastSector();
        for (int reads = 0; reads < kWalkLimit; ++reads) {
            int region = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(sector, id.fileId, region);
            m_pReader->SetCurrentRegion(region);
            bool read = false;
            const std::uint64_t errors = CCardReader::GetThreadReadErrorCount();
            if (const int result = readSector(a, sector, read); result != kPollContinue) {
                return static_cast<BYTE>(result);
            }
            if (!read && CCardReader::GetThreadReadErrorCount() != errors && !sound &&
                closed != everyCamera) {
                endUnread[a] = true;
            }
            DWORD back = 1;
            if (read) {
                header.Parse(buffer);
                if (header.IsEndTag() && header.GetChannel() <= m_nSubChannels &&
                    header.GetChannel() < kChannels) {
                    const BYTE c = header.GetChannel();
                    found |= static_cast<BYTE>(1u << c);
                    if (header.GetResolution() != 0) {
                        sizeCode[c] = header.GetResolution();
                    }
                    if (header.GetRateUnit() != 0) {
                        rateUnit[c] = header.GetRateUnit();
                    }
                    if (header.GetFrameRate() != 0) {
                        rateValue[c] = header.GetFrameRate();
                    }
                    if (c < 4) {
                        m_nChannelModeBits |= static_cast<BYTE>((header.GetByte(76) & 0x02) << (2 * c));
                    }
                    if (a == m_nAreas - 1 && c == 0 && header.GetByte(82) != 0) {
                        pulse1 = header.GetByte(82);
                        pulse2 = header.GetByte(83);
                    }
                } else if (header.GetTag() == CSensorBlock::kTagTail) {
                    block.Parse(buffer);
                    if (found == 0 && block.GetByte(230) != 0) {
                        m_nPulseDivisor = block.GetByte(230);
                    }
                    takeClosingBlock(found, closed);
                    if (a == m_nAreas - 1 && CarriesPosition(block)) {
                        m_dPosLat = block.GetFrameInfo().GetLatitude();
                        m_dPosLon = block.GetFrameInfo().GetLongitude();
                        m_bHasPos = 1;
                    }
                    if ((found & m_nChannelMask) == m_nChannelMask && (sound || closed == everyCamera)) {
                        break;
                    }
                    back = block.GetBlockCount();
                }
            }
            // A step that does not move the walk, or one before the card's first sector, ends it.
            if (back == 0 || back > sector) {
                break;
            }
            sector -= back;
        }

        // Area of each frame, bounded by the recording's frames.
        const long long first = area.GetStartFrame();
        const long long count = AreaFrameCount(a);
        for (long long f = std::max(first, 0LL); f < first + count && f < static_cast<long long>(m_nFrames);
             ++f) {
            m_pFrameArea.Set(f, static_cast<WORD>(a));
        }

        // Event scan: forwards from the area's first sector to its first frame block.
        bool haveEvent = false;
        // Whether a sector of the scan could not be read.
        bool missed = false;
        sector = area.GetFirstSector();
        for (int reads = 0; reads < kWalkLimit; ++reads) {
            int region = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(sector, id.fileId, region);
            m_pReader->SetCurrentRegion(region);
            bool read = false;
            if (const int result = readSector(a, sector, read); result != kPollContinue) {
                return static_cast<BYTE>(result);
            }
            missed = missed || !read;
            if (read) {
                header.Parse(buffer);
                if (header.IsStartTag()) {
                    const BYTE c = header.GetChannel();
                    if (c < 4) {
                        m_nChannelModeBits |= static_cast<BYTE>((header.GetByte(76) & 0x02) << (2 * c));
                    }
                    if (c <= m_nSubChannels && c < kChannels && header.GetFrameRate() != 0) {
                        startSizeCode[c] = header.GetResolution();
                        startRateUnit[c] = header.GetRateUnit();
                        startRateValue[c] = header.GetFrameRate();
                    }
                    if (!haveEvent &&
                        ((header.GetByte(219) & 0x6D) != 0 || (header.GetByte(220) & 0x0F) != 0) &&
                        header.GetKind() == 3) {
                        CTime time = header.GetStartDateTime().GetTime();
                        if (m_nTimeKey != 0) {
                            // The first frame block follows the start headers, at the ring's start
                            // where they end the ring.
                            DWORD blockSector = sector + m_nSubChannels + 1;
                            const int headerRegion = m_pReader->GetCurrentRegion();
                            int blockRegion = headerRegion;
                            m_pReader->StepAcrossRegion(blockSector, id.fileId, blockRegion);
                            m_pReader->SetCurrentRegion(blockRegion);
                            const int result = readSector(a, blockSector, read);
                            m_pReader->SetCurrentRegion(headerRegion);
                            if (result != kPollContinue) {
                                return static_cast<BYTE>(result);
                            }
                            CSensorBlock eventBlock;
                            if (read) {
                                eventBlock.Parse(buffer);
                            }
                            time = eventBlock.GetTimeAt(static_cast<DWORD>(m_nTimeKey), m_nTimeCorr);
                        }
                        m_arrEventTime.InsertAt(0, time);
                        m_arrEventFrame.InsertAt(0, static_cast<UINT>(std::max(area.GetStartFrame(), 0)));
                        m_arrEventFlags.InsertAt(0, EventWord(header.GetByte(231), header.GetByte(219),
                                                              header.GetByte(232), header.GetByte(233),
                                                              header.GetByte(218), a));
                        haveEvent = true;
                    }
                } else if (header.GetTag() == CSensorBlock::kTagHead) {
                    block.Parse(buffer);
                    if (block.IsValid()) {
                        firstBlock[a] = sector;
                    }
                    if (CarriesPosition(block)) {
                        m_dPosLat = block.GetFrameInfo().GetLatitude();
                        m_dPosLon = block.GetFrameInfo().GetLongitude();
                        m_bHasPos = 1;
                    }
                    if (!haveEvent && ((block.GetByte(64) & 0x6D) != 0 || (block.GetByte(65) & 0x0F) != 0)) {
                        m_arrEventTime.InsertAt(0,
                                                block.GetTimeAt(static_cast<DWORD>(m_nTimeKey), m_nTimeCorr));
                        m_arrEventFrame.InsertAt(0, static_cast<UINT>(std::max(area.GetStartFrame(), 0)));
                        m_arrEventFlags.InsertAt(0, EventWord(block.GetByte(76), block.GetByte(64),
                                                              block.GetByte(77), block.GetByte(78),
                                                              block.GetByte(63), a));
                        haveEvent = true;
                    }
                    break;
                }
            }
            ++sector;
        }
        const CAreaHeader& end = area.GetEndHeader();
        if (!haveEvent && missed && ((end.GetByte(219) & 0x6D) != 0 || (end.GetByte(220) & 0x0F) != 0)) {
            // The card could not give the area's head: the event its listed end header names stands
            // at the area's start, as the complete index and the copies place it, so that a jump to
            // it meets the part the card cannot give rather than no event at all.
            AddAreaEvent(a, end.GetStartDateTime().GetTime(),
                         EventWord(end.GetByte(231), end.GetByte(219), end.GetByte(232), end.GetByte(233),
                                   end.GetByte(218), a));
        }
    }

    if (!anyRead) {
        return 0;
    }
    // A card that can no longer read the end of an area has not said whether the recording has
    // sound: the area's own frames say it from its start on, in the closing block of a frame of
    // each camera. The walk stops at the first read the card fails.
    for (int a = 0; a < m_nAreas && !sound; ++a) {
        if (!endUnread[a] || firstBlock[a] == kNone || !SelectArea(a, firstBlock[a])) {
            continue;
        }
        BYTE found = 0;
        BYTE closed = 0;
        DWORD sector = firstBlock[a];
        const AreaIdentity id = Identity(a);
        auto readAt = [&](DWORD& at, bool& read) {
            int region = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(at, id.fileId, region);
            m_pReader->SetCurrentRegion(region);
            return readSector(a, at, read);
        };
        for (int reads = 0; reads + 1 < kWalkLimit && !sound && closed != everyCamera; reads += 2) {
            bool read = false;
            if (const int result = readAt(sector, read); result != kPollContinue) {
                return static_cast<BYTE>(result);
            }
            if (!read) {
                break;
            }
            block.Parse(buffer);
            const DWORD next = NextUnitSector(block, sector);
            if (!block.IsValid() || next == kNone || m_pAreas[a].StepLeavesArea(sector, next - 1)) {
                break;
            }
            DWORD closing = next - 1;
            if (const int result = readAt(closing, read); result != kPollContinue) {
                return static_cast<BYTE>(result);
            }
            if (!read) {
                break;
            }
            block.Parse(buffer);
            if (!block.IsIntactD102()) {
                break;
            }
            takeClosingBlock(found, closed);
            sector = next;
        }
    }
    for (int c = 0; c < kChannels; ++c) {
        if (rateValue[c] == 0 && startRateValue[c] != 0) {
            rateValue[c] = startRateValue[c];
            rateUnit[c] = rateUnit[c] != 0 ? rateUnit[c] : startRateUnit[c];
        }
        if (sizeCode[c] == 0) {
            sizeCode[c] = startSizeCode[c];
        }
    }
    m_bHasAudio = sound ? 1 : 0;
    VideoSizeFromCode(sizeCode[0], m_nWidth, m_nHeight);
    int rateChannel = 0;
    if ((m_nChannelMask & 0x01) == 0) {
        rateChannel = 1;
        for (int c = kChannels - 1; c >= 0; --c) {
            if ((m_nChannelMask & (1u << c)) != 0) {
                rateChannel = c;
                break;
            }
        }
    }
    m_nRateUnit = rateUnit[rateChannel];
    m_nFrameRate = rateValue[rateChannel];
    if (pulse1 != 0 && pulse1 != 1) {
        if (pulse2 == 0 || m_nPulseDivisor == 0) {
            m_nPulseDivisor = 0;
        } else if (m_nPulseDivisor == 1) {
            m_nPulseDivisor = 4;
        }
    }
    VideoSizeFromCode(sizeCode[1], m_nSubWidth, m_nSubHeight);
    m_nSubRateUnit = rateUnit[1];
    m_nSubFrameRate = rateValue[1];
    m_nRateRatio = 1;
    if (m_nRateUnit == 1 && m_nSubRateUnit == 1 && m_nSubFrameRate != 0) {
        m_nRateRatio = std::max(m_nFrameRate / m_nSubFrameRate, 1);
    }
    if (m_nChannelMask == 2) {
        m_nFrameRate = m_nSubFrameRate;
    }
    return 1;
}

BYTE CFrameDecoder::OpenRecording(HWND owner) {
    m_hOwner = owner;
    if (const BYTE scanned = ScanRecording(); scanned != 1) {
        return scanned;
    }
    if (m_nCodec == kCodecH264 && (!OpenMainDecoder() || !OpenSubDecoder())) {
        return 0;
    }

    const CQLAreaDat& first = m_pAreas[0];
    const AreaIdentity firstId = Identity(0);
    std::vector<BYTE> buffer(kCardSectorSize);
    CSensorBlock block;
    if (m_nSubChannels != 0 && m_nRateRatio == 1) {
        if (!SelectArea(0, first.GetFirstSector())) {
            return 0;
        }
        bool valid = false;
        DWORD sector = first.GetFirstSector();
        // The recording opens on the first frame block the card gives: a start it cannot read is
        // passed (by the doublings of its length), so that the frames after it can still be shown.
        int limit = kWalkLimit;
        for (int reads = 0; reads < limit && !valid; ++reads, ++sector) {
            // A first area whose start headers end the ring has its first frame block at the
            // ring's start.
            int region = m_pReader->GetCurrentRegion();
            m_pReader->StepAcrossRegion(sector, firstId.fileId, region);
            m_pReader->SetCurrentRegion(region);
            if (!ReadOwnSector(buffer, sector, firstId)) {
                if (m_pReader->GetState() == kReaderStateSourceLost) {
                    return kReaderStateSourceLost;
                }
                const DWORD past = PassUnreadStretch(Via{}, buffer, 0, sector, m_pReader->GetCurrentRegion());
                if (past == kNone) {
                    return 0;
                }
                sector = past - 1;
                reads = 0;
                limit = kStretchSearch;
                continue;
            }
            block.Parse(buffer);
            valid = block.IsValid();
        }
        if (!valid) {
            return 0;
        }
    }
    CCardStream& secondary = m_pReader->GetSecondaryStream();
    if (m_pReader->FindRegion(first.GetFileName(), first.GetFirstSector(), firstId.fileId,
                              secondary.region)) {
        m_pReader->OpenRegionFile(secondary, secondary.region);
    }
    if (SelectArea(0, first.GetFirstSector())) {
        m_pReader->LoadSegment(0, first.GetFirstSector(), first.GetLastSector(), firstId.fileId,
                               firstId.formatId, firstId.key, first.GetFileName());
    }
    return 1;
}

void CFrameDecoder::AllocateFrameIndex() {
    const std::size_t n = m_nFrames;
    m_pFrameLba.Allocate(n, kNone);
    m_pFrameSize.Allocate(n, 0);
    m_pKeyDist.Allocate(n, kNoKeyDistance);
    m_pAccX.Allocate(n, 0);
    m_pAccY.Allocate(n, 0);
    m_pAccZ.Allocate(n, 0);
    m_pFrameTime.Allocate(n, 0);
    m_pAudioLba.Allocate(n, kNone);
    m_pAudioSize.Allocate(n, 0);
    m_pFrameWord.Free();
    if (m_bPerFrameWord) {
        m_pFrameWord.Allocate(n, 0);
    }
    m_pSubLba.Free();
    m_pSubSize.Free();
    m_pSubKeyDist.Free();
    if (m_nSubChannels != 0) {
        m_pSubLba.Allocate(n + 1, kNone);
        m_pSubSize.Allocate(n + 1, 0);
        m_pSubKeyDist.Allocate(n + 1, kNoKeyDistance);
    }
    for (int a = 0; a < m_nAreas; ++a) {
        m_pAreaIndexed[a].store(0);
    }
    m_arrEventTime.RemoveAll();
    m_arrEventFrame.RemoveAll();
    m_arrEventFlags.RemoveAll();
}

bool CFrameDecoder::OpenCamera(Camera& camera) {
    ReleaseCamera(camera);
    const bool sub = &camera == &m_sub;
    camera.ctx = OpenH264Decoder(sub ? m_nSubWidth : m_nWidth, sub ? m_nSubHeight : m_nHeight);
    camera.pkt = av_packet_alloc();
    camera.yuv = av_frame_alloc();
    camera.filtered = av_frame_alloc();
    if (camera.ctx == nullptr || camera.pkt == nullptr || camera.yuv == nullptr ||
        camera.filtered == nullptr) {
        ReleaseCamera(camera);
        return false;
    }
    camera.open = true;
    return true;
}

bool CFrameDecoder::OpenMainDecoder() {
    return OpenCamera(m_main);
}

bool CFrameDecoder::OpenSubDecoder() {
    return OpenCamera(m_sub);
}

void CFrameDecoder::ReleaseCamera(Camera& camera) {
    avcodec_free_context(&camera.ctx);
    av_packet_free(&camera.pkt);
    av_frame_free(&camera.yuv);
    av_frame_free(&camera.filtered);
    avfilter_graph_free(&camera.graph);
    camera.src = nullptr;
    camera.sink = nullptr;
    camera.graphWidth = 0;
    camera.graphHeight = 0;
    camera.graphFormat = -1;
    camera.graphRange = -1;
    camera.scaler.Close();
    camera.stillScaler.Close();
    av_frame_free(&camera.still);
    camera.jpeg.Close();
    camera.picture = nullptr;
    camera.open = false;
    camera.input.clear();
    camera.input.shrink_to_fit();
    camera.data.clear();
    camera.data.shrink_to_fit();
    camera.dataSize = 0;
    camera.pictureWidth = 0;
    camera.pictureHeight = 0;
}

void CFrameDecoder::JoinThread(std::unique_ptr<CWinThread>& thread) {
    if (!thread) {
        return;
    }
    // A worker's reads are bounded; after the usual wait it is waited for to its end, since it
    // uses the decoder's arrays.
    if (thread->Wait(kWorkerWaitMs) == WAIT_TIMEOUT) {
        thread->Wait(INFINITE);
    }
    thread.reset();
}

void CFrameDecoder::StopWorkers() {
    m_bWorking.store(false);
    JoinThread(m_pWorker);
    JoinThread(m_pAheadWorker);
}

void CFrameDecoder::WaitForWorkers() {
    JoinThread(m_pWorker);
    JoinThread(m_pAheadWorker);
}

void CFrameDecoder::FreeIndex() {
    m_pFrameArea.Free();
    m_pFrameLba.Free();
    m_pFrameSize.Free();
    m_pKeyDist.Free();
    m_pAccX.Free();
    m_pAccY.Free();
    m_pAccZ.Free();
    m_pFrameTime.Free();
    m_pAudioLba.Free();
    m_pAudioSize.Free();
    m_pFrameWord.Free();
    m_pSubLba.Free();
    m_pSubSize.Free();
    m_pSubKeyDist.Free();
}

bool CFrameDecoder::Close() {
    StopWorkers();
    FreeIndex();
    FreeReport();
    m_bHasAudio = 0;
    m_nFrameSoundBytes = 0;
    // Night view belongs to the recording it was chosen for: the window decides it anew for the next.
    m_bBrighten = 0;
    ReleaseCamera(m_main);
    ReleaseCamera(m_sub);
    m_arrEventTime.RemoveAll();
    m_arrEventFrame.RemoveAll();
    m_arrEventFlags.RemoveAll();
    m_nAreas = 0;
    m_unreadSegments.clear();
    ForgetUnread();
    m_pAreas.RemoveAll();
    m_pAreaIndexed.reset();
    m_nSubChannels = 0;
    m_nChannelMask = 0;
    m_nFrames = 0;
    m_bHasPos = 0;
    m_dPosLat = 0.0;
    m_dPosLon = 0.0;
    m_bPerFrameWord = 0;
    m_nWorkArea.store(1);
    m_nWorkFrame.store(1);
    m_nTimeKey = 0;
    m_nTimeCorr = 0;
    m_nPulseDivisor = 0;
    m_nAreaEventFlags = 0;
    // A closed decoder reads nothing: it lets go of the reader, so that closing it again (as the
    // data set does when it goes) never reaches a reader that went before it.
    if (m_pReader != nullptr) {
        m_pReader->ClearSectorCache();
        m_pReader = nullptr;
    }
    return true;
}

bool CFrameDecoder::IsAreaIndexed(int a) const {
    return ValidArea(a) && m_pAreaIndexed && m_pAreaIndexed[a].load() != 0;
}

CString CFrameDecoder::FormatEventLabels(WORD i) const {
    return FormatEventFlagLabels(m_arrEventFlags.GetAt(i));
}

CString CFrameDecoder::FormatFrameEventLabels(std::int32_t model) const {
    // The trigger bytes and the status byte of the frame's own block.
    const BYTE status = m_block.GetByte(64);
    DWORD word = m_block.GetByte(76) | DWORD{m_block.GetByte(77)} << 8 | DWORD{m_block.GetByte(78)} << 16;
    if (HasNumberedTriggers(model)) {
        // A numbered-trigger model's second byte numbers its triggers instead of naming external
        // trigger 1, and the manual trigger is a status bit.
        word = (word & 0xFFFF & ~DWORD{0x100}) | ((status & 0x04) != 0 ? 0x10u : 0u);
    }
    CString text = FormatEventFlagLabels(word);
    if ((word & 0x300) == 0 && (status & 0x20) != 0) {
        if (!text.IsEmpty()) {
            text += ", ";
        }
        text += CStringFormat("%d", TriggerNumberOf(word));
    }
    return text;
}

BYTE CFrameDecoder::GetEventCode(WORD i) const {
    return GetEventTypeCode(m_arrEventFlags.GetAt(i));
}

bool CFrameDecoder::FormatFirstTriggerText(CString& text) const {
    text.Empty();
    if (m_arrEventFlags.GetSize() == 0) {
        return false;
    }
    // The number of the first event's trigger as the lists and the frame caption read it, so that
    // a movie or a still is named with the number its pictures show.
    const BYTE number = TriggerNumberOf(m_arrEventFlags.GetAt(0));
    text = m_arrEventFlags.GetSize() == 1 ? CStringFormat("[%d]", number)
                                          : CStringFormat("[%d, ", number) + CString::FromUtf8("など]");
    return true;
}
