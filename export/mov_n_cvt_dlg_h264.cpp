// CMovNCvtDLG::ConvertToH264Avi: the recorded frames of every camera copied unchanged into AVI
// files, with the recording's sound gathered a second at a time (a frame at a time for a
// time-lapse recording).
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_stream_format.h"
#include "platform/core/app_messages.h"
#include "playback/play_data.h"

#include <algorithm>

BYTE CMovNCvtDLG::ConvertToH264Avi() {
    if (m_pPlayData == nullptr) {
        return kResultFailed;
    }
    CPlayData& data = *m_pPlayData;
    const BYTE type = ListType();
    SetRange();
    if (m_nRangeEnd <= m_nRangeFirst) {
        return FailRun(kResultFailed);
    }
    const bool audio = data.HasAudio();
    m_silencedParts.clear();
    m_skippedParts.clear();
    m_pending.clear();
    // A second of sound per chunk; a time-lapse recording's sound chunk by chunk.
    const DWORD group = data.GetFrameRateUnit() == 1 ? std::max<DWORD>(data.GetFrameRate(), 1) : 1;
    CRunFiles files;
    Streams streams;
    // The stored frames keep their coding: H.264, or the JPEG pictures of the other recorders.
    const auto formatOf = [&data](int camera) { return StoredFrameStreamFormat(data, camera); };
    if (const BYTE result = MakeStreams(files, formatOf, streams); result != kResultDone) {
        return FailRun(result);
    }
    // A stored H.264 frame decodes only after the key frame it follows: a range that starts
    // between key frames is copied from the key frame before its start (the earliest of the
    // cameras'), sound included, so that every picture of the movie plays and its sound keeps its
    // time. The range asked stays the dialog's.
    DWORD start = m_nRangeFirst;
    if (const int located = data.LocateStoredFrame(m_nRangeFirst, type);
        located == kResultCancelled || located == kResultAborted) {
        return StopRun(files, located);
    }
    for (const auto& stream : streams) {
        const WORD back = data.GetStoredKeyDistance(m_nRangeFirst, type, stream->camera);
        if (back != CFrameDecoder::kNoKeyDistance && back <= m_nRangeFirst) {
            start = std::min(start, m_nRangeFirst - back);
        }
    }
    m_nCopyFirst = start;
    const DWORD count = m_nRangeEnd - start;
    const DWORD factor = 1000000 / count;
    NoteLostStart(data, start);
    // A copy plays from a key frame of each camera on: a stored frame before its camera's first key
    // frame of the copy does not decode (its key frame lies before the copy, or the card lost it),
    // and keeps its time as an empty picture.
    for (const auto& stream : streams) {
        stream->gap = true;
    }

    for (DWORD i = 0; i < count; ++i) {
        CallFrameHook(i);
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return StopRun(files, poll);
        }
        const DWORD frame = start + i;
        const DWORD offset = RunOffset(i);
        const CSourceReadWatch watch(data);
        // The stored bytes are copied as they are: the frame's values and texts play no part.
        const int located = data.LocateStoredFrame(frame, type);
        if (located == kResultCancelled || located == kResultAborted) {
            return StopRun(files, located);
        }
        // A frame the card cannot give waits for one it gives after it (the frames past a stretch
        // the card cannot read are kept, the stretch named); none, and the movie ends before it.
        const auto pend = [&] {
            const BYTE noted = NotePendingFrame(data, offset, frame, std::nullopt);
            if (noted == kResultDone) {
                PostProgress(i, factor);
            }
            return noted;
        };
        // The stored bytes go from the decoder's buffer into the chunk buffer: no picture in between.
        // A frame the index could not place whole may still give one camera's.
        const int read = data.ReadStoredFrames(frame, type);
        if (read == kResultCancelled || read == kResultAborted) {
            return StopRun(files, read);
        }
        if (read != kResultDone && watch.ReadFailed()) {
            if (const BYTE noted = pend(); noted != kResultDone) {
                return StopRun(files, noted);
            }
            continue;
        }
        if (const BYTE result = WritePending(streams, 1, group); result != kResultDone) {
            return FailRun(result);
        }
        // A kept frame whose sound the card cannot give keeps its time with silence.
        if (audio && ReadFrameSoundFailed(data, frame, type)) {
            AddLeftOutFrame(m_silencedParts, frame + m_nLostLead, std::nullopt);
        }
        // Where the frame's read failed though it answered, what one camera gave stands alone.
        const bool readFailed = watch.ReadFailed();
        bool leftOut = false;
        for (const auto& stream : streams) {
            CAviPartWriter& writer = *stream->writer;
            const BYTE slot = static_cast<BYTE>(std::max(stream->camera - 1, 0));
            const bool main = stream->camera == 0;
            const std::span<const BYTE> stored = data.GetStoredFrameBytes(type, stream->camera);
            // A frame without its stored bytes adds no picture; its sound still counts. A camera's
            // picture the card could not give while it gave the other's keeps its time as an empty
            // picture, and the camera's frames after it wait for its next key frame.
            if (read == 1 && stored.empty() &&
                (readFailed ||
                 !data.IsPictureGiven(frame, type, main ? CPlayData::kMainCamera : CPlayData::kSubCamera))) {
                stream->gap = true;
                leftOut = true;
                if (const BYTE result = writer.AddVideoChunk({}, true); result != kResultDone) {
                    return FailRun(result);
                }
            } else if (read == 1 && !stored.empty()) {
                const bool key = main ? data.IsStoredFrameKey() : data.IsStoredSubFrameKey(slot);
                stream->gap = stream->gap && !key;
                // After frames the card could not give, a frame decodes only from a key frame on:
                // until then the frames keep their time as empty pictures.
                if (const BYTE result =
                        writer.AddVideoChunk(stream->gap ? std::span<const BYTE>() : stored, key);
                    result != kResultDone) {
                    return FailRun(result);
                }
                if (stream->gap) {
                    leftOut = true;
                } else {
                    ++stream->pictures;
                }
            }
            if (audio) {
                if (const BYTE result = GatherSound(writer, data.GetAudioBlock(), offset, group);
                    result != kResultDone) {
                    return FailRun(result);
                }
            }
        }
        // Named once, whichever camera left it out; only frames of the range asked for are named:
        // one before it that does not decode was not asked for.
        if (leftOut && frame >= m_nRangeFirst) {
            AddLeftOutFrame(m_skippedParts, frame + m_nLostLead, std::nullopt);
        }
        for (const auto& stream : streams) {
            if (const BYTE result = stream->writer->CheckBuffer(); result != kResultDone) {
                return FailRun(result);
            }
        }
        PostProgress(i, factor);
    }
    if (const int poll = PollCancelMessage(); poll != kPollContinue) {
        return StopRun(files, poll);
    }
    return FinishRun(files, streams);
}
