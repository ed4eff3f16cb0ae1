// The AVI backup: each chosen recording of the loaded source becomes Motion-JPEG AVI movies with
// its sound, split into parts of about 1 GiB. Every frame is decoded, its captions (date and time,
// the event text in the seconds after an event) are drawn onto the picture, and the picture is
// encoded once with the program's JPEG encoder. A decoded video picture stays in YUV: only the
// blocks under the captions go to RGB and back. A frame without sound gives a block of silence and
// one without a picture an empty video chunk, so that sound and pictures stay in step; a recording
// with no frame or none whose picture decodes writes nothing and fails as unreadable. Recordings
// that begin in the same second get "(2)", "(3)" in their names. Each part takes its name only
// once whole and on the disk (CAviPartWriter), and the run is done only once the names are too. A
// run that stops or fails removes the parts of the recording it was writing; the recordings it
// finished stay with the run's marker, which marks the folder as incomplete, and a run that
// finished none leaves no folder. The user is told which.
#include "backup/backup_captions.h"
#include "backup/backup_files.h"
#include "backup/backup_job.h"
#include "cardformat/recorder_models.h"
#include "export/avi_part_writer.h"
#include "export/convert_result.h"
#include "export/left_out_frames.h"
#include "export/run_files.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/status.h"
#include "platform/core/window_registry.h"
#include "playback/play_data.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QImage>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// Bits of a frame's event word that place it after its event.
constexpr WORD kPlacementBits = 0xC0;
constexpr WORD kAfterEvent = 0x40;

QString ToQString(const CString& text) {
    return QString::fromUtf8(text.ToUtf8().c_str());
}

class CAviBackupRun {
public:
    explicit CAviBackupRun(const BackupJobInput& input) : m_input(input), m_data(*input.data) {}
    BYTE Run();

private:
    BYTE ConvertRecording(BYTE type, WORD index);
    // Removes what is left of the parts of a recording that was not finished.
    void DropUnfinishedParts();
    // The recording open in the data set into the parts base + "_%03d.avi"; nullopt when it has
    // no frame whose picture could be decoded (nothing is left written).
    std::optional<BYTE> WriteAviBackupFile(const std::string& base, BYTE type);
    // Keeps the message of what made the run fail, which Run tells once the run has ended, and
    // for a recording the source read without a failure (readFailed false) the line that names it
    // among those the run left out and goes on without.
    BYTE Unreadable(BYTE type, WORD index, bool readFailed);
    std::string BaseName(BYTE type, WORD index) const;
    // Keeps the message of a failed file call (the file, the system's answer), which Run tells.
    BYTE Failed(BYTE result, const std::string& path, const SysError& error, bool created = false);
    BYTE Failed(const CAviPartWriter& writer, BYTE result);
    void Progress(std::uint64_t value) const;

    const BackupJobInput& m_input;
    CPlayData& m_data;
    CBackupRunFiles m_files;
    CString m_failure;                // what made the run fail
    std::vector<std::string> m_parts; // the parts of the recording being written
    // The lines that name the parts of the finished recordings whose pictures or sound the
    // source could not give (kept as empty picture chunks and silence), and which of the two.
    CString m_losses;
    // The lines that name the recordings the source gave no picture of (a recording whose start
    // the recorder overwrote keeps only frames that cannot be decoded without it): the run goes
    // on with the others and tells which it left out.
    CString m_leftOut;
    CString m_unreadableLine;
    // The lines that name the finished recordings whose sound format no header the card gave
    // names: their movies hold no sound, which would be noise under another format.
    CString m_soundLost;
    std::size_t m_made = 0;
    bool m_lostEnd = false; // a recording's end, which the load could not read
    bool m_lostPictures = false;
    bool m_lostSound = false;
    std::uint64_t m_progress = 0; // millionths of the whole run
    std::uint64_t m_step = 0;     // millionths per recording
    CJpegEncoder m_encoder;
    CBackupCaptionPainter m_captions;
    QImage m_picture;
    std::vector<std::uint8_t> m_jpeg;
};

void CAviBackupRun::Progress(std::uint64_t value) const {
    if (m_input.progressWindow != 0) {
        PostMessage(m_input.progressWindow, kMsgProgress,
                    static_cast<WPARAM>(std::min<std::uint64_t>(value, 1000000) / 10000), 0);
    }
}

BYTE CAviBackupRun::Failed(BYTE result, const std::string& path, const SysError& error, bool created) {
    switch (result) {
    case kResultCancelled:
    case kResultAborted:
        return result;
    case kResultDiskFull:
        m_failure = CString::FromUtf8(ConvertFailureMessage(result));
        return result;
    default:
        if (error.ok() || path.empty()) {
            m_failure = CString::FromUtf8(ConvertFailureMessage(kResultFileFailed));
            return result;
        }
        // The file, and what the system answered, as every other form names them: a destination
        // turned read-only under the run is named as the place that cannot be written, not as the
        // card; a drive that refuses the file's name (fusefat takes no Japanese ones) says so.
        m_failure = DescribeBackupFailure(created ? "バックアップファイルを作成できませんでした。"
                                                  : "バックアップファイルを保存できませんでした。",
                                          path, error);
        return result;
    }
}

BYTE CAviBackupRun::Failed(const CAviPartWriter& writer, BYTE result) {
    return Failed(result, writer.GetFailedPart(), writer.GetFailure(), writer.FailedToCreate());
}

std::string CAviBackupRun::BaseName(BYTE type, WORD index) const {
    CString name = m_data.GetEntryStartTime(index, type).Format("%Y%m%d_%H%M%S");
    if (HasNumberedTriggers(m_input.model) && (type & 0x0F) == CPlayData::kKindEvent) {
        // A model that numbers its triggers names an event after its label; a "/" in it becomes
        // the full-width one.
        CString label = m_data.GetEntryText(type, index, CPlayData::kColumnLength);
        label.Replace("/", CString::FromUtf8("／").GetString());
        name += "[" + label + "]";
    }
    const std::string base = JoinPath(m_files.GetJobFolder(), name.ToUtf8());
    // Recordings that begin in the same second keep their own files.
    std::string candidate = base;
    for (int n = 2; PathExists(candidate + "_001.avi"); ++n) {
        candidate = base + "(" + std::to_string(n) + ")";
    }
    return candidate;
}

std::optional<BYTE> CAviBackupRun::WriteAviBackupFile(const std::string& base, BYTE type) {
    const DWORD frames = m_data.GetFrameCount();
    if (frames == 0) {
        return std::nullopt;
    }
    WORD rate = std::max<WORD>(m_data.GetFrameRate(), 1);
    WORD unit = m_data.GetFrameRateUnit();
    const bool sound = m_data.HasAudio();
    if (unit != 1 && unit != 60 && unit != 3600) {
        unit = 1;
    }
    // Sound keeps its pace only at whole frames a second.
    if (sound && unit != 1) {
        rate = 1;
        unit = 1;
    }
    AviStreamFormat format;
    format.width = m_data.GetFrameWidth();
    format.height = m_data.GetFrameHeight();
    format.framesPerUnit = rate;
    format.unitSeconds = unit;
    if (sound) {
        AviSoundFormat pcm;
        pcm.channels = std::max<WORD>(m_data.GetAudioChannels(), 1);
        pcm.samplesPerSec = m_data.GetAudioRate() != 0 ? DWORD{m_data.GetAudioRate()} * 100 : 8000;
        pcm.bitsPerSample = m_data.GetAudioBits() != 0 ? m_data.GetAudioBits() : 8;
        format.sound = pcm;
    }
    CRunFiles parts;
    m_parts.clear();
    CAviPartWriter writer(
        [this, &base](int part) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "_%03d.avi", part);
            m_parts.push_back(base + suffix);
            return m_parts.back();
        },
        format, parts, m_input.hooks.aviLimits);
    writer.SetWriteFault(m_input.hooks.writeFault);
    const auto stop = [&](BYTE result) {
        parts.DeleteAll();
        return result;
    };
    if (const BYTE opened = writer.Open(); opened != kResultDone) {
        return Failed(writer, opened);
    }
    WORD previousWord = 0;
    DWORD eventRun = 0;
    DWORD pictures = 0;
    std::vector<LeftOutFrames> noPicture;
    std::vector<LeftOutFrames> silenced;
    // Adds a frame's picture (none: an empty chunk) and sound at place n of the movie; the sound
    // goes out a chunk a group of rate frames.
    const auto addFrame = [&](DWORD n, std::span<const std::uint8_t> jpeg) {
        BYTE written = writer.AddVideoChunk(jpeg, true);
        if (written == kResultDone && sound) {
            written = writer.GatherAudio(m_data.GetAudioBlock());
            // Frame 0's sound waits for the group of frames after it (it goes out alone only at
            // one frame a chunk); from then on a chunk closes at every rate-th frame, so that the
            // first chunk holds the sound of frames 0 to rate.
            if (written == kResultDone && n % rate == 0 && (n > 0 || rate == 1)) {
                written = writer.WriteAudioChunk();
            }
        }
        if (written == kResultDone) {
            written = writer.CheckBuffer();
        }
        return written;
    };
    // The frames of the recording the load lost before the first one its list gives keep their
    // places: the data set's frame j is the movie's lead + j, and the parts are named from the
    // recording's start.
    const DWORD lead = FramesLostAtStart(m_data, type);
    for (DWORD n = 0; n < lead; ++n) {
        if (sound) {
            m_data.TakeSilenceBlock();
            AddLeftOutFrame(silenced, n, std::nullopt);
        }
        AddLeftOutFrame(noPicture, n, std::nullopt);
        if (const BYTE written = addFrame(n, {}); written != kResultDone) {
            return Failed(writer, written);
        }
    }
    for (DWORD j = 0; j < frames; ++j) {
        if (m_input.hooks.beforeFrame) {
            m_input.hooks.beforeFrame(j);
        }
        if (const int poll = PollBackupCancel(m_input); poll != kPollContinue) {
            return stop(static_cast<BYTE>(poll));
        }
        // A cancel or abort seen while the frame's area is indexed ends the conversion at once, as
        // one seen by the decode does, not only at the next frame's look at the queue.
        const CSourceReadWatch textsWatch(m_data);
        const int updated = m_data.UpdateFrameTextsResult(j, type);
        const bool textsUnread = textsWatch.ReadFailed();
        if (updated == kResultCancelled || updated == kResultAborted) {
            return stop(static_cast<BYTE>(updated));
        }
        const bool texts = updated == 1;
        // The event caption shows in the first second of a run of frames after their event.
        const WORD word = m_data.GetFrameAreaWord(j, type);
        eventRun = j > 0 && word == previousWord && (word & kPlacementBits) == kAfterEvent ? eventRun + 1 : 0;
        previousWord = word;
        BackupCaptionTexts captions;
        if (m_input.captionDate && texts) {
            captions.date = ToQString(m_data.GetFrameTime().Format("%Y/%m/%d %H:%M:%S"));
        }
        if (m_input.captionSpeed && texts) {
            captions.speed = ToQString(m_data.GetSpeedText()) + "km/h";
        }
        if (m_input.captionPosition && texts) {
            captions.latitude = ToQString(m_data.GetLatitudeText());
            captions.longitude = ToQString(m_data.GetLongitudeText());
        }
        if (m_input.captionEvent && texts && eventRun < rate) {
            captions.event = ToQString(m_data.GetEventText());
        }
        // A frame whose sound came out as silence lost it to the card when its own sound read failed,
        // or when the card could not give the frame at all (its block or picture, then or before):
        // such a frame has no sound length to read, so its silence costs no read of its own.
        bool soundUnread = false;
        bool silent = false;
        if (sound) {
            const CSourceReadWatch soundWatch(m_data);
            silent = !m_data.ReadAudioBlock(j, type);
            soundUnread = silent && soundWatch.ReadFailed();
        }
        const CSourceReadWatch pictureWatch(m_data);
        const AVFrame* decodedPicture = nullptr;
        const int decoded = m_data.DecodeFramePictureForExport(j, type, decodedPicture);
        if (decoded == kResultCancelled || decoded == kResultAborted) {
            return stop(static_cast<BYTE>(decoded));
        }
        // A picture decoded from what follows one the card could not give is not the card's: the
        // frame goes without it.
        const bool given = decoded != 1 || m_data.IsPictureGiven(j, type, CPlayData::kMainCamera);
        // The picture, with its captions, encoded once; a frame without one is an empty chunk.
        m_jpeg.clear();
        if (given && decoded == 1 && decodedPicture != nullptr) {
            // A decoded video picture: the captions go onto the encoder's full-range copy of it.
            if (AVFrame* full = m_encoder.FullRangeCopy(decodedPicture); full != nullptr) {
                m_captions.Draw(MovieYuvPlanes{full->width, full->height, full->data[0], full->linesize[0],
                                               full->data[1], full->linesize[1], full->data[2],
                                               full->linesize[2]},
                                captions);
                m_encoder.Encode(full, m_jpeg);
            }
        } else if (const std::shared_ptr<const CFramePicture> picture = m_data.GetFrameBitmap();
                   given && decoded == 1 && picture) {
            // A decoded picture keeps its byte order; the captions go onto a copy of it.
            CJpegEncoder::Packed layout = CJpegEncoder::Packed::Bgr24;
            if (picture->IsBitmap()) {
                if (m_picture.width() != picture->GetWidth() || m_picture.height() != picture->GetHeight()) {
                    m_picture = QImage(picture->GetWidth(), picture->GetHeight(), QImage::Format_BGR888);
                }
                const std::size_t row = static_cast<std::size_t>(picture->GetWidth()) * 3;
                for (int y = 0; y < m_picture.height() && !m_picture.isNull(); ++y) {
                    std::memcpy(
                        m_picture.scanLine(y),
                        picture->GetBytes().data() + static_cast<std::size_t>(y) * picture->GetStride(), row);
                }
            } else {
                m_picture.loadFromData(picture->GetBytes().data(),
                                       static_cast<int>(picture->GetBytes().size()), "JPG");
                m_picture = m_picture.convertToFormat(QImage::Format_RGB888);
                layout = CJpegEncoder::Packed::Rgb24;
            }
            if (!m_picture.isNull()) {
                m_captions.Draw(m_picture, captions);
                m_encoder.EncodePacked(m_picture.constBits(), m_picture.width(), m_picture.height(),
                                       static_cast<int>(m_picture.bytesPerLine()), layout, m_jpeg);
            }
        }
        pictures += m_jpeg.empty() ? 0 : 1;
        const bool frameUnread = textsUnread || pictureWatch.ReadFailed();
        // The frames after those the card could not give that do not decode before the next key
        // frame lack their pictures for the same reason.
        const DWORD n = lead + j;
        const bool afterUnread = !noPicture.empty() && noPicture.back().last + 1 == n;
        if (m_jpeg.empty() && (frameUnread || afterUnread || !given)) {
            AddLeftOutFrame(noPicture, n, std::nullopt);
        }
        if (soundUnread || (silent && frameUnread)) {
            AddLeftOutFrame(silenced, n, std::nullopt);
        }
        if (const BYTE written = addFrame(n, m_jpeg); written != kResultDone) {
            return Failed(writer, written);
        }
        Progress(m_progress + m_step * (j + 1) / frames);
    }
    // A movie of sound and empty chunks alone would pass for a backup of the recording.
    if (pictures == 0) {
        parts.DeleteAll();
        return std::nullopt;
    }
    if (const BYTE finished = writer.Finish(); finished != kResultDone) {
        return Failed(writer, finished);
    }
    const LeftOutSource source = LeftOutSourceOf(m_data, type);
    // The load may have lost the recording's end already: the movie lacks it as well.
    std::vector<LeftOutFrames> lostEnd;
    if (const std::optional<LeftOutFrames> lost = EndLostAtLoad(m_data, type)) {
        lostEnd.push_back(*lost);
    }
    m_losses += LeftOutMessage(source, "", lostEnd) +
                LeftOutMessage(source, "", noPicture, "映像を除いた部分") +
                LeftOutMessage(source, "", silenced, "無音にした部分");
    if (m_data.IsSoundFormatLost()) {
        m_soundLost += CString::FromUtf8("\n") + CString::FromUtf8(source.kind) +
                       source.start.Format("%Y/%m/%d %H:%M:%S");
    }
    m_lostEnd = m_lostEnd || !lostEnd.empty();
    m_lostPictures = m_lostPictures || !noPicture.empty();
    m_lostSound = m_lostSound || !silenced.empty();
    // The recording's movies are the run's: one that ends early keeps them.
    for (const std::string& path : parts.Paths()) {
        m_files.NoteFile(path);
    }
    return kResultDone;
}

BYTE CAviBackupRun::ConvertRecording(BYTE type, WORD index) {
    // A recording the source failed to open ends the run as before, so that a dying card is not
    // asked for every further recording; one that opens but gives no picture is passed over.
    const CSourceReadWatch watch(m_data);
    m_data.SelectRecording(type, index);
    const BYTE opened = (type & 0xF0) == kFamilyRaw ? m_data.OpenRecordingRaw() : m_data.OpenRecordingFile();
    if (opened == kResultCancelled || opened == kResultAborted) {
        return opened;
    }
    if (opened != 1) {
        m_data.CloseRecording();
        return Unreadable(type, index, watch.ReadFailed());
    }
    const std::optional<BYTE> result = WriteAviBackupFile(BaseName(type, index), type);
    if (!result || *result != kResultDone) {
        DropUnfinishedParts();
    }
    m_data.CloseRecording();
    // A recording the source opened but gave no picture of to decode (it could not give the key
    // frame the others need) is left out and named like one whose start the recorder overwrote:
    // the source answered its open, and a source that went away fails the next one's.
    return result ? *result : Unreadable(type, index, false);
}

void CAviBackupRun::DropUnfinishedParts() {
    // The part writer removed them as it stopped, unless the destination refused that too: what
    // stays is the run's to name when it ends.
    for (const std::string& part : m_parts) {
        for (const std::string& file : {part + CAviPartWriter::kTemporarySuffix, part}) {
            // Only a file that is there: a drive that cannot make a name may refuse to look it up.
            struct stat info {};
            if (::lstat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
                m_files.RemoveFile(file);
            }
        }
    }
    m_parts.clear();
}

BYTE CAviBackupRun::Unreadable(BYTE type, WORD index, bool readFailed) {
    const CString time = m_data.GetEntryStartTime(index, type).Format("%Y/%m/%d %H:%M:%S");
    m_failure = CString::FromUtf8("記録を読み込めませんでした。\n") + time;
    if (readFailed) {
        return kResultFailed;
    }
    m_unreadableLine =
        CString::FromUtf8((type & 0x0F) == CPlayData::kKindEvent ? "\nイベント記録 " : "\n常時録画 ") + time;
    return kResultFailed;
}

BYTE CAviBackupRun::Run() {
    if (const BYTE made = MakeBackupJobFolder(m_input, m_files); made != kResultDone) {
        return made;
    }
    const BYTE family = m_input.family & 0xF0;
    // The entries of the lists shown: every one in all mode, else the ticked ones.
    std::vector<std::pair<BYTE, WORD>> recordings;
    const BYTE events = static_cast<BYTE>(family | CPlayData::kKindEvent);
    const BYTE normal = static_cast<BYTE>(family | CPlayData::kKindNormal);
    for (WORD i = 0; i < m_data.GetListCount(events); ++i) {
        if (m_input.allMode || (m_data.GetEventEntryFlags(i) & CPlayData::kEntryMarked) != 0) {
            recordings.emplace_back(events, i);
        }
    }
    for (WORD i = 0; i < m_data.GetListCount(normal); ++i) {
        if (m_input.allMode || m_data.GetNormalEntryFlags(i) != 0) {
            recordings.emplace_back(normal, i);
        }
    }
    m_step = recordings.empty() ? 0 : 1000000 / recordings.size();
    for (const auto& [type, index] : recordings) {
        m_unreadableLine = CString();
        const BYTE result = ConvertRecording(type, index);
        if (result == kResultFailed && !m_unreadableLine.IsEmpty()) {
            // A recording without a picture to show holds nothing for a movie; the others are
            // made all the same.
            m_leftOut += m_unreadableLine;
        } else if (result != kResultDone) {
            return EndRunEarly(m_input, m_files, result, m_failure);
        } else {
            ++m_made;
        }
        m_progress += m_step;
        Progress(m_progress);
    }
    if (m_made == 0 && !m_leftOut.IsEmpty()) {
        // Not one movie: the run failed, and says which recordings it could not read.
        return EndRunEarly(m_input, m_files, kResultFailed,
                           CString::FromUtf8("次の記録を読み込めませんでした。") + m_leftOut);
    }
    std::string failed;
    if (const SysError synced = m_files.Complete(failed); !synced.ok()) {
        return EndRunEarly(m_input, m_files, Failed(ConvertResultOf(synced), failed, synced), m_failure);
    }
    // The movies keep their time where the source failed: the user learns which parts of which
    // recordings lack their pictures or sound, and which recordings have no movie.
    CString told;
    if (!m_losses.IsEmpty()) {
        const char* kept = !m_lostPictures && !m_lostSound ? ""
                           : !m_lostSound    ? "読み込めなかった部分の映像を除いて"
                           : !m_lostPictures ? "読み込めなかった部分の音声を無音にして"
                                             : "読み込めなかった部分の映像を除き、音声を無音にして";
        std::string lead = "バックアップ元から読み込めなかった部分があります。次の記録は";
        if (m_lostEnd) {
            lead +=
                *kept == '\0' ? "読み込めなかった部分から後を除いて" : "読み込めなかった部分から後を除き、";
        }
        lead += kept;
        lead += "バックアップしました。";
        told = CString::FromUtf8(lead) + m_losses;
    }
    if (!m_soundLost.IsEmpty()) {
        told +=
            CString::FromUtf8(told.IsEmpty() ? "バックアップ元から読み込めなかった部分があります。" : "") +
            CString::FromUtf8(
                "\n次の記録は音声の形式を読み込めなかったため、音声を除いてバックアップしました。") +
            m_soundLost;
    }
    if (!m_leftOut.IsEmpty()) {
        if (!told.IsEmpty()) {
            told += CString::FromUtf8("\n\n");
        }
        told +=
            CString::FromUtf8("次の記録は映像を読み込めなかったため、バックアップしていません。") + m_leftOut;
    }
    if (!told.IsEmpty()) {
        ShowBackupMessage(m_input, told, kBackupCaption);
    }
    return kResultDone;
}

} // namespace

BYTE WriteAviBackup(const BackupJobInput& input) {
    if (input.data == nullptr) {
        return kResultFailed;
    }
    CAviBackupRun run(input);
    return run.Run();
}
