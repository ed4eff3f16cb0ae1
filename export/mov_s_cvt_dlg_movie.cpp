// CMovSCvtDLG::WriteMovieFiles: one walk over the recording's sectors writes the main camera's
// "_main.avi", the further camera's "_sub.avi" (the recorder's H.264 frames unchanged, each with
// the recording's sound a second to a chunk) and the sensor index file ".qdx" (every chunk header and sensor
// block met, its tag's second byte raised by one). Nothing is decoded: frames go from the sectors into the
// AVI writer's buffer, which reaches the file in a few large appends.
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/movie_stream_format.h"
#include "export/property_csv.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"
#include "records/damage_edge.h"
#include "records/frame_export.h"
#include "records/ql_rec_list.h"
#include "records/sensor_block.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace {

// Room for one chunk's frame and sound, and for the headers one turn of the walk meets. A chunk
// larger than this is no recording's and fails the read.
constexpr std::size_t kFrameRoom = 0x1000000; // 16 MiB
constexpr std::size_t kSoundRoom = 0x100000;  // 1 MiB
constexpr std::size_t kHeaderSectors = 16;
// The frame kind byte of a head block.
constexpr std::size_t kFrameKindByte = 9;

bool KeyFrameKind(BYTE kind) {
    return kind == 1 || kind == 2;
}

// One camera of the export: its writer and the count of its pictures.
struct ExportCamera {
    std::unique_ptr<CAviPartWriter> writer;
    DWORD pictures = 0;
};

// Most sectors after an unreadable one of an area over the ring's end that the pass over a dead
// stretch searches for the stretch's end: more than any frame's chunk.
constexpr std::uint64_t kMostPassedSectors = 0x10000;

// The card as the walk over one recording reads it: after a read the card failed, every read fails
// at once without asking the card again until the walk has passed the stretch (Resume). The walk
// passes over sectors it cannot use in search of the next chunk, which over a dead stretch would be
// a failed read of each sector of its search; the pass over the stretch instead finds its end in
// reads by the doublings of its length. A sector the load of the card could not read fails as
// such without being asked again: the load passed its stretch already, and a worn card's failed
// read costs a second or two.
class CPauseAtFailedRead : public CCardSectorReader {
public:
    CPauseAtFailedRead(CCardSectorReader& card, const CRawCardData& loaded)
        : m_card(card), m_loaded(loaded) {}

    std::uint64_t GetTotalSectors() const override { return m_card.GetTotalSectors(); }
    Result SelectArea(const CardAreaSource& area, DWORD sector) override {
        return m_failed ? kReadFailed : Note(m_card.SelectArea(area, sector), sector);
    }
    Result StepAcrossRegion(DWORD& sector, DWORD sequence) override {
        return m_failed ? kReadFailed : Note(m_card.StepAcrossRegion(sector, sequence), sector);
    }
    Result ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) override {
        if (m_failed) {
            return kReadFailed;
        }
        if (const std::optional<std::uint64_t> unread = FirstUnreadAtLoad(m_loaded, sector, count)) {
            m_failed = true;
            m_failedSector = static_cast<DWORD>(*unread);
            return kReadFailed;
        }
        const Result result = m_card.ReadSectors(sector, count, buffer);
        if (result == kReadFailed && count > 1) {
            // The stretch begins at the first of the sectors that does not read: the pass starts
            // there, not at the frame's first sector, which may well read.
            std::array<BYTE, kCardSectorSize> one{};
            for (DWORD k = 0; k < count; ++k) {
                if (m_card.ReadSectors(sector + k, 1, one) == kReadFailed) {
                    m_failed = true;
                    m_failedSector = sector + k;
                    return kReadFailed;
                }
            }
        }
        return Note(result, sector);
    }
    DWORD GetCurrentRegionTag() const override { return m_card.GetCurrentRegionTag(); }

    // A read (or an area's region) failed and has not been passed; the sector it failed at.
    bool Failed() const { return m_failed; }
    DWORD FailedSector() const { return m_failedSector; }
    // The walk goes on after the stretch.
    void Resume() { m_failed = false; }

private:
    Result Note(Result result, DWORD sector) {
        if (result == kReadFailed) {
            m_failed = true;
            m_failedSector = sector;
        }
        return result;
    }

    CCardSectorReader& m_card;
    const CRawCardData& m_loaded;
    bool m_failed = false;
    DWORD m_failedSector = 0;
};

// A frame chunk the walk met: its frame number in the recording and its clock time.
struct WrittenFrame {
    DWORD frame = 0;
    std::int64_t time = 0;
};

// The chunks of one chunk type (one camera) as the walk meets them. Each AVI file plays its
// chunks one a frame, so a frame the card does not give keeps its place as an empty chunk: the
// frames after it stay at their own times, the two cameras in step and on their sound.
struct ChunkTrack {
    // The last chunk met.
    std::optional<WrittenFrame> last;
    // Frames from one chunk to the next (a further camera may record at a lower rate): the least
    // the walk met, so that a frame the recorder skipped does not widen it.
    DWORD spacing = 1;
    bool spaced = false;
    // The walk passed a stretch the card could not read since the last chunk.
    bool passed = false;
    // A picture the next ones build on was not given: until the next key frame they do not
    // decode, and are frames the card cannot give as well.
    bool needsKey = false;

    // The frame the next chunk should be.
    DWORD Next() const { return last ? last->frame + spacing : 0; }
};

// What the walk tells of the frames: the clock of every frame whose block it read, and the frames
// of any camera that the files lack, counted once however many cameras lack them.
class CWalkedFrames {
public:
    explicit CWalkedFrames(DWORD frames)
        : m_clock(frames, kNoClock), m_leftOut(frames, false), m_silenced(frames, false) {}

    void Met(const WrittenFrame& frame) {
        if (frame.frame < m_clock.size()) {
            m_clock[frame.frame] = frame.time;
        }
    }
    void LeaveOut(DWORD frame) {
        if (frame < m_leftOut.size()) {
            m_leftOut[frame] = true;
        }
    }
    // A frame kept with silence for its sound.
    void Silence(DWORD frame) {
        if (frame < m_silenced.size()) {
            m_silenced[frame] = true;
        }
    }
    // The parts before frame end kept with silence for their sound, the frames left out aside.
    std::vector<LeftOutFrames> SilencedPartsBefore(DWORD end) const {
        std::vector<LeftOutFrames> parts;
        std::optional<FrameClock> before;
        for (DWORD f = 0; f < std::min<std::size_t>(end, m_silenced.size()); ++f) {
            if (m_silenced[f] && !m_leftOut[f]) {
                AddLeftOutFrame(parts, f, before);
            } else if (m_clock[f] != kNoClock) {
                before = FrameClock{f, m_clock[f]};
            }
        }
        return parts;
    }
    // The parts left out before frame end, each with the frame read last before it.
    std::vector<LeftOutFrames> PartsBefore(DWORD end) const {
        std::vector<LeftOutFrames> parts;
        std::optional<FrameClock> before;
        for (DWORD f = 0; f < std::min<std::size_t>(end, m_leftOut.size()); ++f) {
            if (m_leftOut[f]) {
                AddLeftOutFrame(parts, f, before);
            } else if (m_clock[f] != kNoClock) {
                before = FrameClock{f, m_clock[f]};
            }
        }
        return parts;
    }
    // The frame read last before frame end.
    std::optional<FrameClock> ReadBefore(DWORD end) const {
        for (DWORD f = std::min<std::size_t>(end, m_clock.size()); f-- > 0;) {
            if (m_clock[f] != kNoClock && !m_leftOut[f]) {
                return FrameClock{f, m_clock[f]};
            }
        }
        return std::nullopt;
    }

private:
    static constexpr std::int64_t kNoClock = INT64_MIN;
    std::vector<std::int64_t> m_clock;
    std::vector<bool> m_leftOut;
    std::vector<bool> m_silenced;
};

// What the pass over a stretch the card cannot read came to.
enum class PassResult {
    kPassed,  // the walk goes on at the sector after the stretch (or the next area's first)
    kEnd,     // the stretch runs to the recording's end, or the card gave no more
    kStopped, // the job was cancelled or aborted (the poll's code in stopped)
};

// Passes the stretch that begins at the unreadable sector failed of the walk's area: the sector
// after it and the area where the walk goes on, found in reads by the doublings of the stretch's
// length from the sector after the failed one. A stretch to the area's end costs the rest of the
// area.
PassResult PassDeadStretch(CCardSectorReader& card, const CRawCardData& loaded, const CQLRecList& recording,
                           DWORD failed, DWORD& sector, DWORD& area, int& stopped) {
    const DWORD areaCount = static_cast<DWORD>(recording.GetAreaCount());
    if (area >= areaCount) {
        return PassResult::kEnd;
    }
    const CQLAreaDat& at = recording.GetAreas()[static_cast<int>(area)];
    const DWORD last = at.GetLastSector();
    // Up to the area's last sector; in an area over the ring's end, where the failed sector lies
    // before the ring's end, probes that the reader carries out of the area count as sectors the
    // card cannot give.
    std::uint64_t span = 0;
    if (failed < last) {
        span = std::uint64_t{last} - failed;
    } else if (at.RunsOverRingEnd() && failed >= at.GetFirstSector()) {
        span = kMostPassedSectors;
    }
    std::array<BYTE, kCardSectorSize> probe{};
    const std::optional<std::uint64_t> edge = FindDamageEdge(span, [&](std::uint64_t distance) {
        if ((stopped = PollCancelMessage()) != kPollContinue) {
            return DamageProbe::kStop;
        }
        const std::uint64_t ahead = std::uint64_t{failed} + 1 + distance;
        if (ahead >= 0xFFFFFFFF || card.SelectArea(at.GetSource(), failed) != CCardSectorReader::kOk) {
            return DamageProbe::kStop;
        }
        DWORD s = static_cast<DWORD>(ahead);
        // An area over the ring's end kept as PC copies is stepped from its run before the
        // ring's end with the pass that wrote it.
        const DWORD pass = at.RunsOverRingEnd() && failed >= at.GetFirstSector()
                               ? std::min(at.GetStartSequence(), at.GetEndSequence())
                               : at.GetEndSequence();
        if (card.StepAcrossRegion(s, pass) != CCardSectorReader::kOk ||
            at.StepLeavesArea(failed, static_cast<DWORD>(ahead), s)) {
            return DamageProbe::kUnreadable;
        }
        // Nor are the sectors the load could not read: where it passed the same stretch from the
        // same sector, they are these probes' own.
        if (IsUnreadAtLoad(loaded, s)) {
            return DamageProbe::kUnreadable;
        }
        switch (card.ReadSectors(s, 1, probe)) {
        case CCardSectorReader::kOk:
            return DamageProbe::kReadable;
        case CCardSectorReader::kReadFailed:
            return DamageProbe::kUnreadable;
        default:
            return DamageProbe::kStop;
        }
    });
    if (stopped != kPollContinue) {
        return PassResult::kStopped;
    }
    if (!edge) {
        return PassResult::kEnd;
    }
    if (*edge >= span) {
        if (++area >= areaCount) {
            return PassResult::kEnd;
        }
        sector = recording.GetAreas()[static_cast<int>(area)].GetFirstSector();
        return PassResult::kPassed;
    }
    sector = static_cast<DWORD>(failed + 1 + *edge);
    return PassResult::kPassed;
}

} // namespace

BYTE CMovSCvtDLG::WriteMovieFiles(WORD index) {
    CPlayData& data = *m_pPlayData;
    const auto fail = [this](BYTE result) {
        CPromptService::Get().Ask(CString::FromUtf8(ConvertFailureMessage(result)),
                                  CString::FromUtf8("動画変換"), MB_OK, GetSafeHwnd());
        return result;
    };
    if (!CPlayData::IsRawRecording(m_nListType) || index >= data.GetListCount(m_nListType)) {
        return kResultFailed;
    }
    CQLRecList& recording =
        m_nListType == CPlayData::kTypeRawExtract ? data.GetRawCard().GetExtractList()[index]
        : m_nListType == CPlayData::kTypeRawEvent ? data.GetRawCard().GetEventList()[index]
                                                  : data.GetRawCard().GetNormalList()[index];
    CCardSectorReader* card = data.GetRawCard().GetReader();
    if (card == nullptr || !recording.HasAreas()) {
        return kResultFailed;
    }
    CPauseAtFailedRead reader(*card, data.GetRawCard());
    m_leftOut.clear();
    m_silenced.clear();
    m_leftOutStart = recording.GetStartFrameTime();
    const bool audio = data.HasAudio();
    const bool mainPresent = (data.GetChannelMask() & 0x01) != 0;
    const bool subPresent = data.GetChannelCount() != 0 && (data.GetChannelMask() & 0x02) != 0;
    // A second of sound to a chunk; a time-lapse recording's chunk by chunk. A rate of 0 from the
    // card counts as 1.
    const DWORD group = data.GetFrameRateUnit() == 1 ? std::max<DWORD>(data.GetFrameRate(), 1) : 1;
    // The frames before the first one the list gives that the load could not read (the recording's
    // start header failed to read): each file keeps their places, and the walk numbers its frames
    // from the recording's start.
    const DWORD lead = FramesLostBeforeFirstListed(data.GetRawCard(), recording);
    const DWORD frameTotal = data.GetFrameCount() + lead;
    const DWORD frames = std::max<DWORD>(frameTotal, 1);

    const std::string name = ExportName(data, m_nListType, index).ToUtf8();
    const std::string folder = JoinPath(ToNativePath(m_strSaveFolder.ToUtf8()), name);
    CRunFiles files;
    std::array<ExportCamera, 2> cameras;
    const auto make = [&](int camera, const char* suffix) -> BYTE {
        // The movie conversion's header: the sound as the recording's headers name it.
        const AviStreamFormat format = StoredFrameStreamFormat(data, camera);
        const std::string path = JoinPath(folder, name + suffix);
        cameras[camera].writer =
            std::make_unique<CAviPartWriter>([path](int) { return path; }, format, files, m_partLimits);
        return cameras[camera].writer->Open();
    };
    if (mainPresent) {
        if (const BYTE made = make(0, "_main.avi"); made != kResultDone) {
            return made == kResultFailed ? made : fail(made);
        }
    }
    if (subPresent) {
        if (const BYTE made = make(1, "_sub.avi"); made != kResultDone) {
            return made == kResultFailed ? made : fail(made);
        }
    }
    CTextWriter index_file;
    if (!index_file.Create(JoinPath(folder, name + ".qdx"), LineEnd::Lf)) {
        files.DeleteAll();
        return fail(ConvertResultOf(index_file.LastError()));
    }

    std::vector<BYTE> headers(kHeaderSectors * kCardSectorSize);
    // The walk writes each chunk before it is read from, so the buffers are not cleared: their
    // pages cost only where a recording's largest frame reaches.
    std::array<std::unique_ptr<BYTE[]>, 2> frameData{std::make_unique_for_overwrite<BYTE[]>(kFrameRoom + 1),
                                                     std::make_unique_for_overwrite<BYTE[]>(kFrameRoom + 1)};
    std::array<std::unique_ptr<BYTE[]>, 2> soundData{std::make_unique_for_overwrite<BYTE[]>(kSoundRoom + 1),
                                                     std::make_unique_for_overwrite<BYTE[]>(kSoundRoom + 1)};
    CExportFrame out;
    out.sectorLog = headers;
    for (int k = 0; k < 2; ++k) {
        out.frameData[k] = std::span<BYTE>(frameData[k].get(), kFrameRoom + 1);
        out.secondPart[k] = std::span<BYTE>(soundData[k].get(), kSoundRoom + 1);
    }
    const auto stop = [&](BYTE result) {
        index_file.Close();
        files.DeleteAll();
        return result;
    };
    // The unit type whose sound the files carry (-1 until a unit brought sound), and the count of
    // its units that did.
    int soundCamera = -1;
    std::array<ChunkTrack, 2> tracks;
    // A lost start is a stretch passed before each camera's first chunk, whose pictures build on
    // the key frame it held until the next one.
    for (ChunkTrack& track : tracks) {
        track.passed = lead != 0;
        track.needsKey = lead != 0;
    }
    CWalkedFrames walked(frameTotal);
    // A frame whose sound the card did not give keeps its place in the sound as silence as long
    // as the last block the card gave.
    const std::optional<AviSoundFormat> soundFormat = RecordingSoundFormat(data);
    const BYTE silent = soundFormat && soundFormat->bitsPerSample == 16 ? 0 : 0x80;
    std::vector<BYTE> silence;
    // The walk passed a stretch the card could not read since it met a chunk.
    bool gap = false;
    const DWORD firstFrameId = recording.GetAreas().GetAt(0).GetFirstFrameId();
    const DWORD timeKey = recording.GetAreas().GetAt(0).GetEndHeader().GetTimeCorrectionKey();
    DWORD soundFrames = 0;
    // The camera file of a chunk type, or -1 when none takes it.
    const auto cameraOf = [&](int type) {
        const int camera = type == CExportFrame::kMainType && mainPresent ? 0 : 1;
        return camera == 0 || subPresent ? camera : -1;
    };
    // A frame's sound into every file: the first chunk holds the sound of group + 1 frames, every
    // later one of group frames.
    const auto addSound = [&](std::span<const BYTE> block) {
        BYTE result = kResultDone;
        for (ExportCamera& each : cameras) {
            if (each.writer && result == kResultDone) {
                result = each.writer->GatherAudio(block);
                if (result == kResultDone && soundFrames != 0 && soundFrames % group == 0) {
                    result = each.writer->WriteAudioChunk();
                }
            }
        }
        ++soundFrames;
        return result;
    };
    // Frame of chunk type type that the card did not give, or gave undecodable: an empty picture
    // in its camera's file (with silence for its sound when it was not read at all).
    const auto leaveOut = [&](int type, DWORD frame, bool read, bool keyFrame) {
        walked.LeaveOut(frame);
        BYTE result = kResultDone;
        if (const int camera = cameraOf(type); camera >= 0 && cameras[camera].writer) {
            result = cameras[camera].writer->AddVideoChunk({}, keyFrame);
        }
        if (!read && result == kResultDone && audio && type == soundCamera && !silence.empty()) {
            result = addSound(silence);
        }
        return result;
    };
    DWORD sector = recording.GetAreas().GetAt(0).GetFirstSector();
    DWORD area = 0;
    WPARAM lastPercent = ~WPARAM{0};
    int stopped = kPollContinue;
    // Passes the stretch the walk's last read failed in; the walk then notes the frames it held.
    const auto passStretch = [&] {
        const PassResult passed = PassDeadStretch(*card, data.GetRawCard(), recording, reader.FailedSector(),
                                                  sector, area, stopped);
        if (passed == PassResult::kPassed) {
            reader.Resume();
            gap = true;
            for (ChunkTrack& track : tracks) {
                track.passed = true;
            }
        }
        return passed;
    };
    for (DWORD turn = 0;; ++turn) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return stop(static_cast<BYTE>(poll));
        }
        out.sectorLogCount = 0;
        const DWORD sectorBefore = sector;
        const DWORD areaBefore = area;
        const int read = recording.ReadFrameForExport(reader, sector, area, out);
        // A chunk whose frame the card gave though its sound lies in a stretch it cannot read: the
        // frame is kept, with silence for its sound, and the walk then passes the stretch.
        const bool soundUnread = read == 0 && reader.Failed() && out.secondUnread != 0;
        if (read == 0 && reader.Failed() && !soundUnread) {
            // A stretch the card cannot read costs the frames it held, not the recording: the walk
            // goes on at the first sector after it, or at the next area where it runs to its area's
            // end; a stretch to the recording's end ends the walk.
            const PassResult passed = passStretch();
            if (passed == PassResult::kStopped) {
                return stop(static_cast<BYTE>(stopped));
            }
            if (passed == PassResult::kEnd) {
                break;
            }
            continue;
        }
        if (read != 1 && !soundUnread) {
            return stop(static_cast<BYTE>(read));
        }
        if (soundUnread) {
            out.frameFlag = 1;
        }
        // The walk logs a chunk's head block last, just before it reads the chunk: its frame kind
        // (1 a JPEG picture, 2 an H.264 key frame, 3 a frame that needs those before it) tells the
        // index which chunks a player may seek to.
        const bool keyFrame =
            out.frameFlag != 0 && out.sectorLogCount != 0 &&
            KeyFrameKind(headers[(out.sectorLogCount - 1u) * kCardSectorSize + kFrameKindByte]);
        // The index file keeps every header sector met, its tag's second byte raised by one.
        for (std::size_t s = 0; s < out.sectorLogCount; ++s) {
            headers[s * kCardSectorSize + 1] = static_cast<BYTE>(headers[s * kCardSectorSize + 1] + 1);
        }
        if (!index_file.Write(std::string_view(reinterpret_cast<const char*>(headers.data()),
                                               std::size_t{out.sectorLogCount} * kCardSectorSize))) {
            const SysError error = index_file.LastError();
            return stop(fail(ConvertResultOf(error)));
        }
        if (out.frameFlag == 0) {
            // An area ended; the walk is over when no area is left or the cursor stands at the end.
            if (area >= static_cast<DWORD>(recording.GetAreaCount()) ||
                (sector == sectorBefore && area == areaBefore)) {
                break;
            }
            continue;
        }
        // A chunk after the stretch: the walk no longer ends in it.
        gap = false;
        const int type = out.chunkType == 0 ? CExportFrame::kMainType : CExportFrame::kOtherType;
        const DWORD a = soundUnread ? out.secondUnread : out.secondSize[type];
        // The recording's sound is that of the first camera whose units carry it (recorders keep it
        // with the first camera's, or with every camera's); each file gets all of it.
        if (soundCamera < 0 && audio && a != 0) {
            soundCamera = type;
        }
        if (type == soundCamera && a != 0) {
            silence.assign(a - a % std::max<WORD>(soundFormat ? soundFormat->BlockAlign() : 1, 1), silent);
        }
        ChunkTrack& track = tracks[type];
        BYTE written = kResultDone;
        if (out.sectorLogCount != 0) {
            CSensorBlock head;
            head.Parse(std::span<const BYTE>(headers.data() + (out.sectorLogCount - 1u) * kCardSectorSize,
                                             kCardSectorSize));
            const WrittenFrame now{head.GetBlockId() - firstFrameId + lead,
                                   head.GetDateWithKey(timeKey).GetTime()};
            walked.Met(now);
            const DWORD next = track.Next();
            if (track.passed) {
                // The frames of this camera that the stretch held keep their places; the frames
                // after them build on pictures that were not given until the next key frame.
                if (now.frame > next && now.frame < frameTotal) {
                    for (DWORD f = next; f < now.frame && written == kResultDone; f += track.spacing) {
                        written = leaveOut(type, f, false, true);
                    }
                    track.needsKey = true;
                }
                track.passed = false;
            } else if (track.last && now.frame > track.last->frame) {
                const DWORD spacing = now.frame - track.last->frame;
                track.spacing = track.spaced ? std::min(track.spacing, spacing) : spacing;
                track.spaced = true;
            }
            track.last = now;
        }
        track.needsKey = track.needsKey && !keyFrame;
        if (const DWORD v = out.frameSize[type]; v != 0 && written == kResultDone) {
            if (track.needsKey && track.last) {
                written = leaveOut(type, track.last->frame, true, keyFrame);
            } else if (const int camera = cameraOf(type); camera >= 0) {
                written = cameras[camera].writer->AddVideoChunk(
                    std::span<const BYTE>(frameData[type].get(), v), keyFrame);
                ++cameras[camera].pictures;
            }
        }
        if (written == kResultDone && type == soundCamera && a != 0) {
            if (soundUnread) {
                walked.Silence(track.last ? track.last->frame : track.Next());
            }
            written = addSound(soundUnread ? std::span<const BYTE>(silence)
                                           : std::span<const BYTE>(soundData[type].get(), a));
        }
        for (ExportCamera& each : cameras) {
            if (each.writer && written == kResultDone) {
                written = each.writer->CheckBuffer();
            }
        }
        if (written != kResultDone) {
            return stop(fail(written));
        }
        const WPARAM percent =
            static_cast<WPARAM>(std::min<std::uint64_t>(std::uint64_t{turn} * 100 / frames, 100));
        if (m_hProgress != 0 && percent != lastPercent) {
            lastPercent = percent;
            ::PostMessage(m_hProgress, kMsgProgress, percent, 0);
        }
        if (soundUnread) {
            const PassResult passed = passStretch();
            if (passed == PassResult::kStopped) {
                return stop(static_cast<BYTE>(stopped));
            }
            if (passed == PassResult::kEnd) {
                break;
            }
        }
    }
    // The walk ended in a stretch the card could not read, or the load had already lost the
    // recording's end: the frames from the first one a camera's file lacks to the recording's end
    // are left out.
    const bool endLostAtLoad = m_nListType == CPlayData::kTypeRawExtract
                                   ? recording.GetUnreadAtLoad() != 0
                                   : EndLostAtLoad(data, m_nListType).has_value();
    std::optional<LeftOutFrames> end;
    if (gap || reader.Failed() || endLostAtLoad) {
        DWORD first = ~DWORD{0};
        for (int type = 0; type < 2; ++type) {
            if (tracks[type].last && cameraOf(type) >= 0) {
                first = std::min(first, tracks[type].Next());
            }
        }
        end = LeftOutFrames{first == ~DWORD{0} ? 0 : first, 0, std::nullopt, {}};
        if (!endLostAtLoad && frameTotal > end->first) {
            end->last = frameTotal - 1;
        } else {
            end->last = end->first;
            end->toRecordingEnd = true;
        }
    }
    m_leftOut = walked.PartsBefore(end ? end->first : frameTotal);
    m_silenced = walked.SilencedPartsBefore(end ? end->first : frameTotal);
    if (end) {
        // A part that runs on into the lost end is one part with it.
        if (!m_leftOut.empty() && m_leftOut.back().last + 1 == end->first) {
            end->first = m_leftOut.back().first;
            m_leftOut.pop_back();
        }
        end->before = walked.ReadBefore(end->first);
        m_leftOut.push_back(*end);
    }
    // A piece whose frames held no picture would go out as a movie of sound alone; the export
    // tells of the recording it passes over.
    if (std::all_of(cameras.begin(), cameras.end(),
                    [](const ExportCamera& camera) { return camera.pictures == 0; })) {
        return stop(kResultFailed);
    }
    for (ExportCamera& camera : cameras) {
        if (camera.writer) {
            if (const BYTE finished = camera.writer->Finish(); finished != kResultDone) {
                return stop(fail(finished));
            }
        }
    }
    if (!index_file.Close()) {
        return stop(fail(ConvertResultOf(index_file.LastError())));
    }
    return kResultDone;
}
