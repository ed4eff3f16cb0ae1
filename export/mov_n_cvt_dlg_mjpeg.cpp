// CMovNCvtDLG::ConvertToMotionJpeg: every chosen frame of every camera drawn as the main window
// shows it (projected cameras rendered through their views), with the subtitles and lamp icons
// burnt in, encoded as JPEG and written with the recording's sound into AVI files.
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/mov_n_cvt_dlg.h"
#include "export/movie_choices.h"
#include "export/movie_frames.h"
#include "export/movie_overlay.h"
#include "export/movie_stream_format.h"
#include "platform/core/app_messages.h"
#include "playback/play_data.h"
#include "views/d3d_view.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <algorithm>
#include <vector>

namespace {

// Puts the main view back as the main window had it, on every way out of the conversion.
class CViewRestore {
public:
    CViewRestore(CD3DView* view, MovieViewSetup setup, BYTE type)
        : m_pView(view), m_setup(setup), m_nType(type) {
        if (m_pView == nullptr) {
            return;
        }
        if (m_setup == MovieViewSetup::kVrTransform) {
            m_pView->SetExportVrTransform(1);
        } else if (m_setup == MovieViewSetup::kQuarterTurn) {
            m_pView->TurnLookVectorQuarter(1);
            m_pView->ApplyCamera(m_nType);
        }
    }
    ~CViewRestore() {
        if (m_pView == nullptr) {
            return;
        }
        if (m_setup == MovieViewSetup::kVrTransform) {
            m_pView->SetExportVrTransform(0);
        } else if (m_setup == MovieViewSetup::kQuarterTurn) {
            m_pView->TurnLookVectorQuarter(0);
            m_pView->ApplyCamera(m_nType);
        }
    }
    CViewRestore(const CViewRestore&) = delete;
    CViewRestore& operator=(const CViewRestore&) = delete;

private:
    CD3DView* m_pView;
    MovieViewSetup m_setup;
    BYTE m_nType;
};

// Decoded-video recordings hand every camera over as a bitmap, which the conversion draws on
// directly; JPEG recordings keep their stored pictures.
constexpr BYTE kAllBitmaps = 0x03;

} // namespace

BYTE CMovNCvtDLG::ConvertToMotionJpeg() {
    if (m_pPlayData == nullptr) {
        return kResultFailed;
    }
    CPlayData& data = *m_pPlayData;
    const BYTE type = ListType();
    SetRange();
    // Without an output rate nothing is converted, and nothing divides by it.
    if (m_nRangeEnd <= m_nRangeFirst || m_nRateIndex < 0 ||
        static_cast<std::size_t>(m_nRateIndex) >= m_rateValues.size() || m_rateValues[m_nRateIndex] == 0) {
        return FailRun(kResultFailed);
    }
    const DWORD count = m_nRangeEnd - m_nRangeFirst;
    const DWORD factor = 1000000 / count;
    const WORD rate = m_rateValues[static_cast<std::size_t>(m_nRateIndex)];
    const WORD unit = data.GetFrameRateUnit();
    const DWORD step = std::max<DWORD>(data.GetFrameRate() / rate, 1);
    const DWORD group = unit == 1 ? rate : 1;
    const bool audio = data.HasAudio();
    m_silencedParts.clear();
    m_skippedParts.clear();
    m_pending.clear();

    const BYTE t1 = m_nCameraTypes & 0x0F;
    const BYTE t2 = m_nCameraTypes >> 4;
    MotionJpegViews views =
        MotionJpegViewsOf(m_nScreenMode, m_nCameraTypes, static_cast<int>(data.GetFrameWidth()),
                          static_cast<int>(data.GetFrameHeight()));
    // A camera whose view is not there is written as recorded.
    for (int camera = 0; camera < 2; ++camera) {
        if (ViewOf(camera) == nullptr) {
            views.renderFlags &= static_cast<BYTE>(~(1 << camera));
        }
    }
    for (int camera = 0; camera < 2; ++camera) {
        if ((views.renderFlags >> camera & 1) != 0) {
            ViewOf(camera)->AllocPixelBuffer();
        }
    }
    const CViewRestore restore(m_pMainView,
                               (views.renderFlags & 0x01) != 0 ? views.setup : MovieViewSetup::kNone, t1);

    CMovieOverlay overlay(SubtitleBits(), m_nLampVariant, data.GetFrameWidth());
    overlay.LoadLamps();
    const std::optional<AviSoundFormat> sound = RecordingSoundFormat(data);
    CRunFiles files;
    Streams streams;
    const auto formatOf = [&](int camera) {
        AviStreamFormat format;
        format.sound = sound;
        format.unitSeconds = unit;
        format.framesPerUnit = rate;
        if (camera == 0) {
            format.width = static_cast<DWORD>(views.mainSize.width);
            format.height = static_cast<DWORD>(views.mainSize.height);
            return format;
        }
        const BYTE channel = static_cast<BYTE>(camera - 1);
        format.height = data.GetSubFrameHeight(channel);
        format.width = views.subFourThree ? format.height * 640 / 480 : data.GetSubFrameWidth(channel);
        const WORD subRate = data.GetSubFrameRate(channel);
        format.unitSeconds = data.GetSubFrameRateUnit(channel);
        format.framesPerUnit = subRate > rate && format.unitSeconds == unit ? rate : subRate;
        return format;
    };
    if (const BYTE result = MakeStreams(files, formatOf, streams); result != kResultDone) {
        return FailRun(result);
    }

    NoteLostStart(data, m_nRangeFirst);
    std::optional<FrameClock> lastRead;
    // The decoder was given the frame before (it keeps track of a camera whose picture failed): the
    // next frame may step on from it. A frame left out without a decode leaves the decoder on an
    // older one, on which the frame after it would decode as another picture: that one is decoded
    // from its key frame.
    bool chained = false;
    for (DWORD i = 0; i < count; ++i) {
        CallFrameHook(i);
        if (const int poll = PollCancelMessage(); poll != kPollContinue) {
            return StopRun(files, poll);
        }
        const DWORD frame = m_nRangeFirst + i;
        // The frame's place in the movie, after the frames the load lost before it.
        const DWORD offset = RunOffset(i);
        const CSourceReadWatch watch(data);
        // A frame the index has not reached yet is placed first: that read of the card may see a
        // cancel or an abort, which ends the run here rather than with texts of another frame.
        int located = kResultDone;
        if (CPlayData::IsRawRecording(type)) {
            located = data.LocateStoredFrame(frame, type);
            if (located == kResultCancelled || located == kResultAborted) {
                return StopRun(files, located);
            }
        }
        const bool texts = data.UpdateFrameTexts(frame, type);
        // A frame the card cannot give waits for one it gives after it (the frames past a stretch
        // the card cannot read are kept, the stretch named); none, and the movie ends before it.
        // One whose block the card gives may still give a camera's picture where the index could
        // not place the other camera's.
        if (!texts && watch.ReadFailed()) {
            chained = false;
            if (const BYTE noted = NotePendingFrame(data, offset, frame, lastRead); noted != kResultDone) {
                return StopRun(files, noted);
            }
            PostProgress(i, factor);
            continue;
        }
        if (texts) {
            lastRead = FrameClock{frame + m_nLostLead, data.GetFrameTime().GetTime()};
        }
        if (offset % step == 0) {
            const MovieOverlayTexts texts = CMovieOverlay::TextsOf(data, SubtitleBits(), m_nSpeedSource);
            // Every frame in turn steps the decoder; frames apart seek, as does a frame after one
            // the decoder did not decode. A movie of the main camera alone, shown as recorded,
            // takes the decoded picture of every frame in turn as it is.
            const bool everyFrame = step == 1 && i != 0;
            const bool stepping = everyFrame && chained;
            const AVFrame* decoded = nullptr;
            const bool mainAlone =
                streams.size() == 1 && streams.front()->camera == 0 && (views.renderFlags & 0x01) == 0;
            const int read = mainAlone && everyFrame
                                 ? data.DecodeFramePictureForExport(frame, type, decoded, !stepping)
                             : stepping ? data.DecodeFrameForExport(frame, type, kAllBitmaps)
                                        : data.DecodeFrameAllCamerasForExport(frame, type, kAllBitmaps);
            if (read == kResultCancelled || read == kResultAborted) {
                return StopRun(files, read);
            }
            chained = true;
            // The pictures each camera's stream has of the frame: a camera may give its picture
            // where the other one's could not be read.
            std::vector<bool> pictures(streams.size());
            for (std::size_t k = 0; k < streams.size(); ++k) {
                const int camera = streams[k]->camera;
                pictures[k] = camera == 0 ? decoded != nullptr || data.GetFrameDataSize() != 0
                                          : data.GetSubPictureDataSize(static_cast<BYTE>(camera - 1)) != 0;
            }
            const bool readFailed = read != kResultDone && watch.ReadFailed();
            if (readFailed && std::find(pictures.begin(), pictures.end(), true) == pictures.end()) {
                if (const BYTE noted = NotePendingFrame(data, offset, frame, lastRead);
                    noted != kResultDone) {
                    return StopRun(files, noted);
                }
                PostProgress(i, factor);
                continue;
            }
            if (const BYTE result = WritePending(streams, step, group); result != kResultDone) {
                return FailRun(result);
            }
            // A camera's picture the card does not give (decoded from what follows a picture it could
            // not give; missing where a read failed, or after frames it could not give before the
            // next key frame) is left out as an empty picture, which keeps the time of the frames
            // after it.
            std::vector<bool> left(streams.size());
            for (std::size_t k = 0; k < streams.size(); ++k) {
                Stream& stream = *streams[k];
                const bool main = stream.camera == 0;
                left[k] = pictures[k]
                              ? !data.IsPictureGiven(frame, type,
                                                     main ? CPlayData::kMainCamera : CPlayData::kSubCamera)
                              : stream.gap || readFailed;
                if (!left[k]) {
                    continue;
                }
                stream.gap = true;
                if (const BYTE result = stream.writer->AddVideoChunk({}, true); result != kResultDone) {
                    return FailRun(result);
                }
            }
            if (std::find(left.begin(), left.end(), true) != left.end()) {
                AddLeftOutFrame(m_skippedParts, frame + m_nLostLead, lastRead);
            }
            if (views.renderFlags != 0) {
                const int rendered = GetViewModeFrame(views.renderFlags, t1, t2);
                if (rendered == kResultCancelled || rendered == kResultAborted) {
                    return StopRun(files, rendered);
                }
            }
            for (std::size_t k = 0; k < streams.size(); ++k) {
                if (left[k]) {
                    continue;
                }
                const auto& stream = streams[k];
                const bool main = stream->camera == 0;
                const BYTE slot = static_cast<BYTE>(std::max(stream->camera - 1, 0));
                const DWORD size = main ? data.GetFrameDataSize() : data.GetSubPictureDataSize(slot);
                QSize encoded;
                if (read == 1 && main && decoded != nullptr) {
                    // The subtitles go onto the encoder's full-range copy of the decoded picture.
                    AVFrame* full = stream->encoder.FullRangeCopy(decoded);
                    if (full == nullptr) {
                        continue;
                    }
                    overlay.Draw(MovieYuvPlanes{full->width, full->height, full->data[0], full->linesize[0],
                                                full->data[1], full->linesize[1], full->data[2],
                                                full->linesize[2]},
                                 texts, data.GetVehicleSignals());
                    if (!stream->encoder.Encode(full, stream->jpeg)) {
                        continue;
                    }
                    encoded = QSize(full->width, full->height);
                } else {
                    if (size == 0) {
                        continue; // no picture of this camera at this frame
                    }
                    QImage picture =
                        MovieFrameImage(main ? data.GetFrameBitmap() : data.GetSubPictureBitmap(slot));
                    if (picture.isNull()) {
                        continue;
                    }
                    overlay.Draw(picture, texts, data.GetVehicleSignals());
                    if (!EncodeMovieFrame(stream->encoder, picture, stream->jpeg)) {
                        continue;
                    }
                    encoded = picture.size();
                }
                stream->gap = false;
                if (!stream->sized) {
                    // The files declare the size their pictures are encoded at.
                    stream->writer->SetPictureSize(static_cast<DWORD>(encoded.width()),
                                                   static_cast<DWORD>(encoded.height()));
                    stream->sized = true;
                }
                if (const BYTE result = stream->writer->AddVideoChunk(stream->jpeg, true);
                    result != kResultDone) {
                    return FailRun(result);
                }
                ++stream->pictures;
            }
        }
        if (const BYTE result = WritePending(streams, step, group); result != kResultDone) {
            return FailRun(result);
        }
        // A kept frame whose sound the card cannot give keeps its time with silence.
        if (audio && ReadFrameSoundFailed(data, frame, type)) {
            AddLeftOutFrame(m_silencedParts, frame + m_nLostLead, lastRead);
        }
        for (const auto& stream : streams) {
            if (!audio) {
                break;
            }
            if (const BYTE result = GatherSound(*stream->writer, data.GetAudioBlock(), offset, group);
                result != kResultDone) {
                return FailRun(result);
            }
        }
        for (const auto& stream : streams) {
            if (const BYTE result = stream->writer->CheckBuffer(); result != kResultDone) {
                return FailRun(result);
            }
        }
        PostProgress(i, factor);
    }
    return FinishRun(files, streams);
}
