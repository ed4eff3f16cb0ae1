// CMovNCvtDLG: what the two workers share: the range, the camera streams with their part files,
// the recording's sound format, progress, and the end of a run that failed or was stopped.
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_choices.h"
#include "platform/core/app_messages.h"
#include "platform/core/window_registry.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// The lead of the message of a movie that ends before the range it was asked for.
constexpr const char* kLeftOutLead =
    "変換元から読み込めなかった部分があります。次の記録は読み込めなかった部分から後を除いて変換しました。";

} // namespace

// Joins the high four bits of m_nFamily with the low four of the list kind: 0x20 and 0x03 give
// 0x23. m_pPlayData must be set.
BYTE CMovNCvtDLG::ListType() const {
    return static_cast<BYTE>((m_nFamily & 0xF0) | (m_pPlayData->GetListKind() & 0x0F));
}

// Turns the window's positions, counted from 1 with the end included, into a range counted from 0
// whose end is excluded: 11 to 20 becomes first 10 and end 20, ten frames. Reversed positions give
// an end at or before the first frame, which ConvertToMotionJpeg refuses before it divides by the
// count.
void CMovNCvtDLG::SetRange() {
    const DWORD frames = m_pPlayData->GetFrameCount();
    if (m_bConvertAll != 0) {
        m_nRangeFirst = 0;
        m_nRangeEnd = frames;
        return;
    }
    // The window keeps the positions inside the recording; a range past it stops at its end.
    m_nRangeFirst = static_cast<DWORD>(std::max(m_nStartPos, 1) - 1);
    m_nRangeEnd = std::min(static_cast<DWORD>(std::max(m_nEndPos, 0)), frames);
    // Equal to the range's first frame here, so CopyStartText stays empty unless a run moves
    // m_nCopyFirst to an earlier frame.
    m_nCopyFirst = m_nRangeFirst;
}

// Opens one writer for each recorded camera. On failure no stream and no file of the run is left,
// and the caller only has to report the result.
BYTE CMovNCvtDLG::MakeStreams(CRunFiles& files, const std::function<AviStreamFormat(int camera)>& formatOf,
                              Streams& streams) {
    streams.clear();
    const CPlayData& data = *m_pPlayData;
    const BYTE channels = data.GetChannelCount();
    const BYTE mask = data.GetChannelMask();
    std::vector<int> cameras;
    if ((mask & 0x01) != 0) {
        cameras.push_back(0);
    }
    if (channels != 0 && mask > 1) {
        // Mask bit 0 is the main camera and bit c + 1 is sub channel c, numbered as camera c + 1.
        // Mask 0x05 with two channels gives cameras 0 and 2; bits past the channel count are
        // ignored.
        for (int c = 0; c < channels; ++c) {
            if ((mask >> (c + 1) & 1) != 0) {
                cameras.push_back(c + 1);
            }
        }
    }
    const CString folder = m_strSaveFolder;
    const CString name = m_strFileName;
    const bool named = channels != 0;
    for (const int camera : cameras) {
        auto stream = std::make_unique<Stream>();
        stream->camera = camera;
        // The path function is kept by the writer and can be called for further parts after this
        // method has returned, so it captures its values by copy.
        stream->writer = std::make_unique<CAviPartWriter>(
            [folder, name, named, camera](int part) {
                return MoviePartPath(folder, name, named, camera, part);
            },
            formatOf(camera), files, m_partLimits);
        if (const BYTE result = stream->writer->Open(); result != kResultDone) {
            // The writers are destroyed before the files are deleted, so none of them outlives the
            // files it was writing.
            streams.clear();
            files.DeleteAll();
            return result;
        }
        streams.push_back(std::move(stream));
    }
    return kResultDone;
}

// Hands the result back unchanged, so a caller can report and return in one statement. It deletes
// no files, unlike StopRun.
BYTE CMovNCvtDLG::FailRun(BYTE result) const {
    CPromptService::Get().Ask(CString::FromUtf8(ConvertFailureMessage(result)), CString::FromUtf8("動画変換"),
                              MB_OK, GetSafeHwnd());
    return result;
}

// Adds the frame's sound to the writer and writes a chunk at each multiple of group, which must
// not be 0. With group 30 nothing is written at offset 0; the first chunk comes at offset 30,
// after 31 blocks were gathered, and the next at 60. With group 1 every frame writes its own
// chunk.
BYTE CMovNCvtDLG::GatherSound(CAviPartWriter& writer, std::span<const BYTE> block, DWORD offset,
                              DWORD group) {
    const BYTE result = writer.GatherAudio(block);
    if (result != kResultDone || offset % group != 0 || (offset == 0 && group != 1)) {
        return result;
    }
    return writer.WriteAudioChunk();
}

// A stopped run removes its files and shows no message; the poll code itself is the run's result.
BYTE CMovNCvtDLG::StopRun(CRunFiles& files, int poll) const {
    files.DeleteAll();
    return static_cast<BYTE>(poll);
}

// Ends a movie whose last frames could not be read. The frame passed in already counts the frames
// lost at the start.
BYTE CMovNCvtDLG::EndAtUnreadFrame(CRunFiles& files, const Streams& streams, DWORD frame,
                                   std::optional<FrameClock> before) {
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return StopRun(files, poll);
    }
    // Checked ahead of FinishStreams, which would report the same lack of pictures as the general
    // kResultFailed instead of an unread source.
    if (std::none_of(streams.begin(), streams.end(),
                     [](const auto& stream) { return stream->pictures != 0; })) {
        files.DeleteAll();
        return FailRun(kResultSourceUnread);
    }
    if (const BYTE result = FinishStreams(files, streams); result != kResultDone) {
        return result;
    }
    // The last frame is shifted by m_nLostLead to match the first: a range end of 100 with 3 lost
    // frames gives 102.
    LeftOutFrames part{frame, m_nRangeEnd - 1 + m_nLostLead, before, {}};
    // A range to the end of a recording whose end the load already lost leaves that out too.
    if (m_nRangeEnd == m_pPlayData->GetFrameCount() && EndLostAtLoad(*m_pPlayData, ListType())) {
        part.toRecordingEnd = true;
    }
    CPromptService::Get().Ask(
        LeftOutMessage(LeftOutSourceOf(*m_pPlayData, ListType()), kLeftOutLead, {part}) +
            SkippedPartsText("\n次の記録は読み込めなかった部分を除いて変換しました。") +
            SilencedPartsText("\n次の記録は読み込めなかった部分の音声を無音にして変換しました。") +
            SoundLostText() + CopyStartText(),
        CString::FromUtf8("動画変換"), MB_OK, GetSafeHwnd());
    return kResultDone;
}

// Queues the frame instead of writing it, because only a later frame shows whether this is a gap
// or the end of the movie. WritePending writes the queue in the first case; FinishRun drops it in
// the second. A result other than kResultDone is a cancel or abort code for StopRun.
BYTE CMovNCvtDLG::NotePendingFrame(CPlayData& data, DWORD offset, DWORD frame,
                                   std::optional<FrameClock> before) {
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return static_cast<BYTE>(poll);
    }
    // The offset is the place in the movie, which decides on video and sound chunks; the frame
    // number, with the lost start added, is for the message.
    PendingFrame pending{offset, frame + m_nLostLead, before, {}};
    if (data.HasAudio()) {
        // Silence where the card gives no sound of the frame; its own sound where it does.
        data.ReadAudioBlock(frame, ListType());
        const std::span<const BYTE> block = data.GetAudioBlock();
        // The span only looks at the recording's current block, so the bytes are copied to last
        // until the queue is written.
        pending.sound.assign(block.begin(), block.end());
    }
    m_pending.push_back(std::move(pending));
    return kResultDone;
}

// Has to run before the first frame, since m_nLostLead is added to the frame numbers noted later.
// Lost frames are queued only if the range begins at stored frame 0: three of them take offsets 0,
// 1 and 2 as empty pictures with silence. A later start leaves them out of the movie but still
// counts them in the numbering.
void CMovNCvtDLG::NoteLostStart(CPlayData& data, DWORD first) {
    m_nLostLead = FramesLostAtStart(data, ListType());
    m_nLeadWritten = first == 0 ? m_nLostLead : 0;
    for (DWORD k = 0; k < m_nLeadWritten; ++k) {
        PendingFrame pending{k, k, std::nullopt, {}};
        if (data.HasAudio()) {
            data.TakeSilenceBlock();
            const std::span<const BYTE> block = data.GetAudioBlock();
            pending.sound.assign(block.begin(), block.end());
        }
        m_pending.push_back(std::move(pending));
    }
}

// Writes the queued frames in order, ahead of the frame that ended the gap, so that frame keeps
// its time. With an empty queue it does nothing, which lets the frame loop call it twice per
// frame.
BYTE CMovNCvtDLG::WritePending(const Streams& streams, DWORD step, DWORD group) {
    for (const PendingFrame& pending : m_pending) {
        for (const auto& stream : streams) {
            CAviPartWriter& writer = *stream->writer;
            // Frames between the steps carry sound only: at step 2, offsets 4 and 5 give one empty
            // picture and two sound blocks.
            if (pending.offset % step == 0) {
                if (const BYTE result = writer.AddVideoChunk({}, true); result != kResultDone) {
                    return result;
                }
            }
            if (m_pPlayData->HasAudio()) {
                if (const BYTE result = GatherSound(writer, pending.sound, pending.offset, group);
                    result != kResultDone) {
                    return result;
                }
            }
            if (const BYTE result = writer.CheckBuffer(); result != kResultDone) {
                return result;
            }
            // The stored frames after a gap decode only from the next key frame on.
            stream->gap = true;
        }
        // Noted once per frame, outside the stream loop, so two cameras do not list the same frame
        // twice.
        AddLeftOutFrame(m_skippedParts, pending.frame, pending.before);
    }
    // An emptied queue is what tells FinishRun that the movie did not end inside a gap.
    m_pending.clear();
    return kResultDone;
}

// Empty when nothing was skipped, so callers can append it unconditionally. A lead that follows
// other text brings its own line break.
CString CMovNCvtDLG::SkippedPartsText(const char* utf8Lead) const {
    if (m_skippedParts.empty()) {
        return CString();
    }
    return LeftOutMessage(LeftOutSourceOf(*m_pPlayData, ListType()), utf8Lead, m_skippedParts);
}

BYTE CMovNCvtDLG::FinishRun(CRunFiles& files, const Streams& streams) {
    // Frames the card could not give up to the range's end: the movie ends at the last frame kept.
    if (!m_pending.empty()) {
        // Copied, not referenced, because clearing the queue destroys the element.
        const PendingFrame first = m_pending.front();
        m_pending.clear();
        return EndAtUnreadFrame(files, streams, first.frame, first.before);
    }
    if (const BYTE result = FinishStreams(files, streams); result != kResultDone) {
        return result;
    }
    // The card gave every frame the run asked for, but the load had already lost the end of the
    // recording the range runs to: the movie lacks it as one that met the failure would.
    if (m_nRangeEnd == m_pPlayData->GetFrameCount()) {
        if (const std::optional<LeftOutFrames> lost = EndLostAtLoad(*m_pPlayData, ListType())) {
            CPromptService::Get().Ask(
                LeftOutMessage(LeftOutSourceOf(*m_pPlayData, ListType()), kLeftOutLead, {*lost}) +
                    SkippedPartsText("\n次の記録は読み込めなかった部分を除いて変換しました。") +
                    SilencedPartsText("\n次の記録は読み込めなかった部分の音声を無音にして変換しました。") +
                    SoundLostText() + CopyStartText(),
                CString::FromUtf8("動画変換"), MB_OK, GetSafeHwnd());
            return kResultDone;
        }
    }
    TellKeptRun();
    return kResultDone;
}

// Builds one message from whatever notes apply and shows no box if there are none.
void CMovNCvtDLG::TellKeptRun() const {
    CString text = SkippedPartsText("変換元から読み込めなかった部分があります。次の記録は"
                                    "読み込めなかった部分を除いて変換しました。");
    // The silenced parts open the message with the full sentence only when no skipped parts stand
    // before them.
    text += m_skippedParts.empty()
                ? SilencedPartsText("変換元から読み込めなかった部分があります。次の記録は"
                                    "読み込めなかった部分の音声を無音にして変換しました。")
                : SilencedPartsText("\n次の記録は読み込めなかった部分の音声を無音にして変換しました。");
    // Taken before the sound and start notes are added, since both begin with a line break and
    // need to know whether a sentence precedes them.
    const bool leadless = text.IsEmpty();
    if (leadless && m_pPlayData->IsSoundFormatLost()) {
        text = CString::FromUtf8("変換元から読み込めなかった部分があります。");
    }
    text += SoundLostText();
    text += CopyStartText();
    if (text.IsEmpty()) {
        return;
    }
    // The start note alone opens the box without a line end of its own.
    if (leadless && !m_pPlayData->IsSoundFormatLost()) {
        text = text.Mid(1);
    }
    CPromptService::Get().Ask(text, CString::FromUtf8("動画変換"), MB_OK, GetSafeHwnd());
}

CString CMovNCvtDLG::CopyStartText() const {
    if (m_nCopyFirst >= m_nRangeFirst) {
        return CString();
    }
    // A cut that was meant to leave the seconds before it out holds them: the user learns from
    // when the movie plays.
    const LeftOutSource source = LeftOutSourceOf(*m_pPlayData, ListType());
    // The lost start is added so that the time shown is that of the frame's true place in the
    // recording.
    const std::int64_t begins = UnreadFrameTime(source.start.GetTime(), source.unitSeconds, source.rate,
                                                std::nullopt, std::nullopt, m_nCopyFirst + m_nLostLead);
    char seconds[32];
    // For example, 45 frames at 30 per 1 second give 1.5. The conversion to double comes first, so
    // the fraction survives, and a rate of 0 gives 0.0 instead of a division. The early return
    // above keeps the unsigned difference from wrapping.
    std::snprintf(seconds, sizeof seconds, "%.1f秒",
                  source.rate > 0
                      ? static_cast<double>(m_nRangeFirst - m_nCopyFirst) * source.unitSeconds / source.rate
                      : 0.0);
    std::string text = "\nH.264の動画は直前のキーフレームからしか再生できないため、指定した範囲の前の"
                       "キーフレームから変換しました。\n";
    text += source.kind;
    text += source.start.Format("%Y/%m/%d %H:%M:%S").str();
    text += "（動画の始まり：";
    text += CTime(begins).Format("%H:%M:%S").str();
    text += "、範囲の始まりの";
    text += seconds;
    text += "前）";
    return CString::FromUtf8(text);
}

CString CMovNCvtDLG::SoundLostText() const {
    if (!m_pPlayData->IsSoundFormatLost()) {
        return CString();
    }
    const LeftOutSource source = LeftOutSourceOf(*m_pPlayData, ListType());
    std::string text = "\n次の記録は音声の形式を読み込めなかったため、音声を除いて変換しました。\n";
    text += source.kind;
    text += source.start.Format("%Y/%m/%d %H:%M:%S").str();
    return CString::FromUtf8(text);
}

// True only if the block is missing because the source could not be read; a frame that merely has
// no sound gives false. The watch is made before the read it has to observe.
bool CMovNCvtDLG::ReadFrameSoundFailed(CPlayData& data, DWORD frame, BYTE type) {
    const CSourceReadWatch watch(data);
    return !data.ReadAudioBlock(frame, type) && watch.ReadFailed();
}

CString CMovNCvtDLG::SilencedPartsText(const char* utf8Lead) const {
    if (m_silencedParts.empty()) {
        return CString();
    }
    return LeftOutMessage(LeftOutSourceOf(*m_pPlayData, ListType()), utf8Lead, m_silencedParts,
                          "無音にした部分");
}

// Counts encoded pictures, not chunks, and with no streams at all it fails too. The first writer
// that cannot finish ends the loop, with the message already shown.
BYTE CMovNCvtDLG::FinishStreams(CRunFiles& files, const Streams& streams) const {
    if (std::none_of(streams.begin(), streams.end(),
                     [](const auto& stream) { return stream->pictures != 0; })) {
        // Sound and empty chunks alone are no movie of the recording.
        files.DeleteAll();
        return FailRun(kResultFailed);
    }
    for (const auto& stream : streams) {
        if (const BYTE result = stream->writer->Finish(); result != kResultDone) {
            return FailRun(result);
        }
    }
    return kResultDone;
}

void CMovNCvtDLG::PostProgress(DWORD offset, DWORD factor) const {
    if (m_hProgress != 0) {
        ::PostMessage(m_hProgress, kMsgProgress, static_cast<WPARAM>(std::uint64_t{offset} * factor / 10000),
                      0);
    }
}

void CMovNCvtDLG::CallFrameHook(DWORD offset) const {
    if (m_frameHook) {
        m_frameHook(offset);
    }
}
