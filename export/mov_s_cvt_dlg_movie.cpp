// CMovSCvtDLG::WriteMovieFiles: one walk over the recording's sectors writes the main camera's
// "_main.avi", the further camera's "_sub.avi" (the recorder's H.264 frames unchanged, each with
// the recording's sound a second to a chunk) and the sensor index file ".qdx" (every chunk header and sensor
// block met, its tag's second byte raised by one). Nothing is decoded: frames go from the sectors into the
// AVI writer's buffer, which reaches the file in a few large appends.
#include "export/convert_result.h"
#include "export/mov_s_cvt_dlg.h"
#include "export/movie_stream_format.h"
#include "export/property_csv.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "records/card_sector_reader.h"
#include "records/frame_export.h"
#include "records/ql_rec_list.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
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

// The card as the walk over one recording reads it: after the first read the card failed, every
// read fails at once without asking the card again. The walk passes over sectors it cannot use in
// search of the next chunk, which on a card that has stopped answering would be a failed read of
// each sector of its search; the recording cannot be given whole anyway.
class CStopAtFailedRead : public CCardSectorReader {
public:
    explicit CStopAtFailedRead(CCardSectorReader& card) : m_card(card) {}

    std::uint64_t GetTotalSectors() const override { return m_card.GetTotalSectors(); }
    Result SelectArea(const CardAreaSource& area, DWORD sector) override {
        return Note(m_bFailed ? kReadFailed : m_card.SelectArea(area, sector));
    }
    Result StepAcrossRegion(DWORD& sector, DWORD sequence) override {
        return Note(m_bFailed ? kReadFailed : m_card.StepAcrossRegion(sector, sequence));
    }
    Result ReadSectors(DWORD sector, DWORD count, std::span<BYTE> buffer) override {
        return Note(m_bFailed ? kReadFailed : m_card.ReadSectors(sector, count, buffer));
    }
    DWORD GetCurrentRegionTag() const override { return m_card.GetCurrentRegionTag(); }

private:
    Result Note(Result result) {
        m_bFailed = m_bFailed || result == kReadFailed;
        return result;
    }

    CCardSectorReader& m_card;
    bool m_bFailed = false;
};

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
    CStopAtFailedRead reader(*card);
    const bool audio = data.HasAudio();
    const bool mainPresent = (data.GetChannelMask() & 0x01) != 0;
    const bool subPresent = data.GetChannelCount() != 0 && (data.GetChannelMask() & 0x02) != 0;
    // A second of sound to a chunk; a time-lapse recording's chunk by chunk. A rate of 0 from the
    // card counts as 1.
    const DWORD group = data.GetFrameRateUnit() == 1 ? std::max<DWORD>(data.GetFrameRate(), 1) : 1;
    const DWORD frames = std::max<DWORD>(data.GetFrameCount(), 1);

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
    DWORD soundFrames = 0;
    DWORD sector = recording.GetAreas().GetAt(0).GetFirstSector();
    DWORD area = 0;
    WPARAM lastPercent = ~WPARAM{0};
    for (DWORD turn = 0;; ++turn) {
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return stop(static_cast<BYTE>(poll));
        }
        out.sectorLogCount = 0;
        const DWORD sectorBefore = sector;
        const DWORD areaBefore = area;
        const int read = recording.ReadFrameForExport(reader, sector, area, out);
        if (read != 1) {
            return stop(static_cast<BYTE>(read));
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
        const int type = out.chunkType == 0 ? CExportFrame::kMainType : CExportFrame::kOtherType;
        const int camera = out.chunkType == 0 && mainPresent ? 0 : 1;
        BYTE written = kResultDone;
        if (const DWORD v = out.frameSize[type]; v != 0 && (camera == 0 || subPresent)) {
            written = cameras[camera].writer->AddVideoChunk(std::span<const BYTE>(frameData[type].get(), v),
                                                            keyFrame);
            ++cameras[camera].pictures;
        }
        // The recording's sound is that of the first camera whose units carry it (recorders keep it
        // with the first camera's, or with every camera's); each file gets all of it.
        const DWORD a = out.secondSize[type];
        if (soundCamera < 0 && audio && a != 0) {
            soundCamera = type;
        }
        if (written == kResultDone && type == soundCamera && a != 0) {
            // The first chunk holds the sound of group + 1 frames, every later one of group frames.
            for (ExportCamera& each : cameras) {
                if (each.writer && written == kResultDone) {
                    written = each.writer->GatherAudio(std::span<const BYTE>(soundData[type].get(), a));
                    if (written == kResultDone && soundFrames != 0 && soundFrames % group == 0) {
                        written = each.writer->WriteAudioChunk();
                    }
                }
            }
            ++soundFrames;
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
