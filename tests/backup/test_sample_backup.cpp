// The bundled sample card backed up as a user would: every recording of the raw-layout card into
// backup images, and the file-layout card folder copied; each backup opens again as a source that
// lists the same recordings and logs, and the recordings of the images play the same pictures and
// sound as the card's.
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/message_queue.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

BYTE Load(CPlayData& data, CCardReader& reader, const std::string& place) {
    CSourceInfo info;
    if (info.ClassifySource(CString::FromUtf8(place)) != 1) {
        return 0;
    }
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
    return static_cast<BYTE>(data.RunJob(setup.jobType, setup.family));
}

// Every row's caption of the three lists.
std::vector<std::string> Captions(const CPlayData& data) {
    std::vector<std::string> out;
    for (WORD i = 0; i < data.GetNormalCount(); ++i) {
        out.push_back("N " + data.GetNormalEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        out.push_back("E " + data.GetEventEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < data.GetLogCount(); ++i) {
        out.push_back("L " + data.GetLogEntryCaption(i).ToUtf8());
    }
    return out;
}

// Frames of every recording as the engine plays them: each recording opened in a frame decoder,
// stepped through its first two seconds, then sought to its middle and its last frames; per frame
// the frame shown, a hash of its picture and a hash of its sound.
struct Played {
    long long frame;
    std::size_t picture;
    std::size_t sound;
    bool operator==(const Played&) const = default;
};

constexpr long long kSteppedFrames = 60;

std::vector<Played> PlayedFrames(const CPlayData& data, CCardReader& reader) {
    std::vector<Played> played;
    std::vector<BYTE> sound(1u << 20);
    auto hash = [](std::span<const BYTE> bytes) {
        return std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    auto play = [&](const CQLRecList& recording) {
        CFrameDecoder decoder;
        decoder.AttachRecording(recording, &reader);
        if (decoder.OpenRecording(0) != 1) {
            played.push_back({-1, 0, 0});
            return;
        }
        const long long count = decoder.GetFrameCount();
        std::vector<long long> frames;
        for (long long k = 0; k < std::min(count, kSteppedFrames); ++k) {
            frames.push_back(k);
        }
        for (const long long k : {count / 2, count - 2, count - 1}) {
            frames.push_back(k);
        }
        for (const long long k : frames) {
            long long i = k;
            const bool stepped = k < kSteppedFrames;
            if ((stepped ? decoder.StepFrame(i, 0) : decoder.SeekFrame(i, 0)) != 1) {
                played.push_back({-k - 2, 0, 0});
                continue;
            }
            long long audio = i;
            const DWORD length = decoder.FindAudioFrame(audio);
            std::size_t heard = 0;
            if (length != 0 && length != CFrameDecoder::kNone && decoder.ReadAudioBlock(sound, audio)) {
                heard = hash(std::span<const BYTE>(sound.data(), length));
            }
            played.push_back({i, hash(decoder.GetMainData()), heard});
        }
        decoder.Close();
    };
    for (WORD i = 0; i < data.GetNormalCount(); ++i) {
        play(data.GetNormalRecording(i));
    }
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        play(data.GetEventRecording(i));
    }
    return played;
}

std::string OnlyFolderIn(const std::string& folder) {
    std::vector<fs::path> entries{fs::directory_iterator(folder), fs::directory_iterator()};
    return entries.size() == 1 ? entries[0].string() : std::string();
}

class SampleBackup : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone zone_{"Asia/Tokyo"};
    fixtures::TempDir dir_;
};

TEST_F(SampleBackup, TheRawCardBacksUpIntoImagesThatListTheSame) {
    const std::string card = std::string(CORVANE_SAMPLE_DIR) + "/" + fixtures::SampleCard::kRawImage;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    BackupJobInput input;
    input.destination = CString::FromUtf8(dir_.path());
    input.family = 0x10;
    input.data = &data;
    input.reader = &reader;
    input.allMode = true;
    input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
    ASSERT_EQ(WriteImageBackup(input), kBackupDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());

    const std::vector<Played> fromCard = PlayedFrames(data, reader);
    const std::vector<Played> fromImages = PlayedFrames(copy, copyReader);
    const std::size_t frames =
        (fixtures::SampleCard::kRawNormalRecordings + fixtures::SampleCard::kEventRecordings) *
        (kSteppedFrames + 3);
    ASSERT_EQ(fromCard.size(), frames);
    for (std::size_t f = 0; f < fromCard.size(); ++f) {
        ASSERT_GE(fromCard[f].frame, 0) << "the card's frame " << f << " does not play";
        ASSERT_NE(fromCard[f].sound, 0u) << "the card's frame " << f << " has no sound";
    }
    EXPECT_TRUE(fromImages == fromCard);
}

TEST_F(SampleBackup, TheFileLayoutFolderCopiesIntoAFolderThatListsTheSame) {
    const std::string folder = std::string(CORVANE_SAMPLE_DIR) + "/" + fixtures::SampleCard::kFileFolder;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, folder), 1);
    CFileCopyList list;
    list.Build(data);
    BackupJobInput input;
    input.destination = CString::FromUtf8(dir_.path());
    input.family = 0x20;
    input.data = &data;
    input.allMode = true;
    input.sourcePaths = list.sourcePaths;
    input.destinationPaths = list.destinationPaths;
    ASSERT_EQ(CopyFileFamily(input), kBackupDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());
}

} // namespace
