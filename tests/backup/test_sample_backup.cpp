// The bundled sample card backed up as a user would: every recording of the raw-layout card into
// backup images, and the file-layout card folder copied; each backup opens again as a source that
// lists the same recordings and logs, and the recordings of the images play the same pictures and
// sound as the card's. The raw-layout card also goes through the writers its model's dialog does
// not offer: into the recorders' folders from the card and from its images, each a file-layout
// source with every frame's picture and sound; and its event recordings into AVI movies that
// ffprobe reads, a picture and the sound of every frame in them.
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "cardformat/format_block.h"
#include "loading/card_reader.h"
#include "loading/raw_card_data.h"
#include "loading/source_info.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/export/avi_file_check.h"
#include "tests/export/lost_picture_samples.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// Backs up the first continuous recording of a loaded card as AVI movies into folder (made here),
// once the index workers are done; the texts the run told.
std::vector<std::string> BackUpFirstRecordingAsAvi(CPlayData& data, CCardReader& reader,
                                                   const std::string& folder) {
    data.SetNormalEntryFlags(0, CPlayData::kEntryMarked);
    fs::create_directories(folder);
    BackupJobInput input;
    input.destination = CString::FromUtf8(folder);
    input.family = 0x10;
    input.model = data.GetModel();
    input.data = &data;
    input.reader = &reader;
    input.listFlags = kListSelectsNormal;
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(WriteAviBackup(input), kResultDone);
    data.WaitForIndexWorkers();
    return prompts.Texts();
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
struct PlayedFrame {
    long long frame;
    std::size_t picture;
    std::size_t sound;
    bool operator==(const PlayedFrame&) const = default;
};

constexpr long long kSteppedFrames = 60;

std::vector<PlayedFrame> PlayedFrames(const CPlayData& data, CCardReader& reader) {
    std::vector<PlayedFrame> played;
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
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    ASSERT_EQ(WriteImageBackup(backup_test::EverythingOf(data, reader, dir_.path())), kResultDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());

    const std::vector<PlayedFrame> fromCard = PlayedFrames(data, reader);
    const std::vector<PlayedFrame> fromImages = PlayedFrames(copy, copyReader);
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

// A copy of the sample whose drive cannot read one sector of the third continuous recording: the
// backup into images goes on past it, says which recording lost a part, and the images open as a
// source that lists every recording and plays the five others as the card does.
TEST_F(SampleBackup, ASectorTheDriveCannotReadLeavesTheOtherRecordingsWhole) {
    const std::string card = dir_.file(fixtures::SampleCard::kRawImage);
    fs::copy_file(fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage, card);
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    constexpr WORD kDamaged = 2;
    // A sector of the picture of the recording's middle frame.
    CFrameDecoder decoder;
    decoder.AttachRecording(data.GetNormalRecording(kDamaged), &reader);
    ASSERT_EQ(decoder.IndexRecordingData(), 1);
    const long long middle = static_cast<long long>(decoder.GetFrameCount()) / 2;
    ASSERT_GT(decoder.GetFrameSize(middle), 1024u);
    const DWORD bad = decoder.GetFrameLba(middle) + 1;
    decoder.Close();
    const std::vector<PlayedFrame> fromCard = PlayedFrames(data, reader);

    const std::string out = dir_.file("out");
    fs::create_directory(out);
    const BackupJobInput input = backup_test::EverythingOf(data, reader, out);
    test_progress::ScriptedPresenter prompts;
    {
        fixtures::FailingSectors failing(card, bad, bad, EIO);
        ASSERT_EQ(WriteImageBackup(input), kResultDone);
        EXPECT_GT(failing.FailedReads(), 0) << "the backup never read the sector";
    }
    const std::vector<std::string> texts = prompts.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("バックアップ元から読み込めなかった部分があります。", 0), 0u) << texts[0];
    const std::string named =
        "\n常時録画 " + data.GetNormalRecording(kDamaged).GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
    // The one sector, a sliver of a recording of many megabytes.
    EXPECT_TRUE(texts[0].ends_with(named + "（0で埋めた部分：512バイト、記録の0.1%未満）")) << texts[0];

    const std::string job = OnlyFolderIn(out);
    ASSERT_FALSE(job.empty());
    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    const std::vector<PlayedFrame> fromImages = PlayedFrames(copy, copyReader);
    ASSERT_EQ(fromImages.size(), fromCard.size());
    const std::size_t perRecording = kSteppedFrames + 3;
    for (std::size_t f = 0; f < fromCard.size(); ++f) {
        if (f / perRecording != kDamaged) {
            ASSERT_EQ(fromImages[f], fromCard[f])
                << "recording " << f / perRecording << ", played frame " << f % perRecording;
        }
    }
}

TEST_F(SampleBackup, TheFileLayoutFolderCopiesIntoAFolderThatListsTheSame) {
    const std::string folder = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFileFolder;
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
    ASSERT_EQ(CopyFileFamily(input), kResultDone);
    const std::string job = OnlyFolderIn(dir_.path());
    ASSERT_FALSE(job.empty());

    CPlayData copy;
    CCardReader copyReader;
    ASSERT_EQ(Load(copy, copyReader, job), 1);
    EXPECT_EQ(Captions(copy), Captions(data));
    EXPECT_EQ(copy.GetModel(), data.GetModel());
}

// The copy of the file-layout sample killed at each of its writes: no file under its name is ever
// short, a folder cut short with recordings in it opens as the sample's model, and the next run
// removes what the killed one left and says so.
TEST_F(SampleBackup, TheFileLayoutFolderCopyKilledAtAnyWriteLeavesNoFileShort) {
    const std::string folder = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFileFolder;
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(Load(data, reader, folder), 1);
    CFileCopyList list;
    list.Build(data);
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input;
        input.destination = CString::FromUtf8(out);
        input.family = 0x20;
        input.data = &data;
        input.allMode = true;
        input.sourcePaths = list.sourcePaths;
        input.destinationPaths = list.destinationPaths;
        input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
        input.hooks.writeFault = fault;
        return CopyFileFamily(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    int opened = 0;
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        const std::string job = killed.destination + "/20260304_050607";
        if (!FindFiles(job + "/ch1/normal", "*.vdd").empty()) {
            CPlayData copy;
            CCardReader copyReader;
            ASSERT_EQ(Load(copy, copyReader, job), 1) << job;
            EXPECT_EQ(copy.GetModel(), data.GetModel()) << job;
            ++opened;
        }
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
    EXPECT_GT(opened, 0);
}

// The sound of every frame of the raw card's recordings of one list, as the data set plays it.
std::vector<std::vector<BYTE>> RawSound(CPlayData& data, BYTE type) {
    std::vector<std::vector<BYTE>> sound;
    for (WORD i = 0; i < data.GetListCount(type); ++i) {
        data.SelectRecording(type, i);
        EXPECT_EQ(data.OpenRecordingRaw(), 1) << i;
        for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
            // The frame's block, fetched as a conversion does, indexes it.
            EXPECT_TRUE(data.UpdateFrameTexts(f, type)) << i << " " << f;
            EXPECT_TRUE(data.ReadAudioBlock(f, type)) << i << " " << f;
            sound.emplace_back(data.GetAudioBlock().begin(), data.GetAudioBlock().end());
        }
        data.CloseRecording();
    }
    return sound;
}

// One folder-layout backup of the raw card and one of its lists played from it: from the card
// itself or from its backup images, the continuous or the event recordings.
struct FolderCase {
    const char* name;
    bool fromImages;
    bool event;
};

class SampleFolderBackup : public SampleBackup, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(SampleFolderBackup, TheRawCardBecomesTheRecordersFolders) {
    const FolderCase& c = GetParam();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, card), 1);
    const auto allOf = [](const std::string& out, CPlayData& source, CCardReader& sourceReader) {
        fs::create_directories(out);
        return backup_test::EverythingOf(source, sourceReader, out);
    };
    const std::string out = dir_.file("folders");
    CCardReader imagesReader;
    CPlayData images;
    if (c.fromImages) {
        ASSERT_EQ(WriteImageBackup(allOf(dir_.file("images"), data, reader)), kResultDone);
        ASSERT_EQ(Load(images, imagesReader, OnlyFolderIn(dir_.file("images"))), 1);
        ASSERT_EQ(WriteImageFolderBackup(allOf(out, images, imagesReader)), kResultDone);
    } else {
        ASSERT_EQ(WriteCardFolderBackup(allOf(out, data, reader)), kResultDone);
    }

    const std::vector<std::vector<BYTE>> want =
        RawSound(data, c.event ? CPlayData::kTypeRawEvent : CPlayData::kTypeRawNormal);
    const std::string job = OnlyFolderIn(out);
    ASSERT_FALSE(job.empty());
    // Recordings that follow each other without a gap play as one.
    std::vector<std::vector<BYTE>> sound;
    int frames = 0;
    int pictures = 0;
    for (const backup_test::Played& played : backup_test::PlayFileSource(job, c.event)) {
        frames += static_cast<int>(played.numbers.size());
        pictures += played.pictures;
        sound.insert(sound.end(), played.sound.begin(), played.sound.end());
    }
    EXPECT_EQ(frames, static_cast<int>(want.size()));
    EXPECT_EQ(pictures, frames);
    EXPECT_TRUE(sound == want);
    // Each event recording is a set of its own.
    EXPECT_EQ(backup_test::PeekSets(job, true).size(), static_cast<std::size_t>(data.GetEventCount()));
    EXPECT_EQ(backup_test::Entries(job + "/log").size(), static_cast<std::size_t>(data.GetLogCount()));
    EXPECT_TRUE(fs::exists(job + "/config/set.ini"));
}

// Each list of each backup is a test of its own: playing every frame of the sample's recordings
// back from the folders is the long part.
const FolderCase kFolderCases[] = {
    {"FromTheCardItsContinuousRecordings", false, false},
    {"FromTheCardItsEventRecordings", false, true},
    {"FromItsImagesItsContinuousRecordings", true, false},
    {"FromItsImagesItsEventRecordings", true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, SampleFolderBackup, ::testing::ValuesIn(kFolderCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SampleBackup, TheRawCardsEventsBecomeMoviesThatPlay) {
    // Captions are drawn with the application's fonts.
    test_progress::EnsureQtApplication();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetEventCount(), fixtures::SampleCard::kEventRecordings);
    BackupJobInput input;
    input.destination = CString::FromUtf8(dir_.path());
    input.family = 0x10;
    input.model = data.GetModel();
    input.data = &data;
    input.reader = &reader;
    input.listFlags = kListSelectsEvent;
    input.captionDate = true;
    input.captionEvent = true;
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        data.SetEventEntryChecked(i, 1);
    }
    ASSERT_EQ(WriteAviBackup(input), kResultDone);
    const std::vector<std::string> movies = backup_test::Entries(OnlyFolderIn(dir_.path()));
    ASSERT_EQ(movies.size(), static_cast<std::size_t>(fixtures::SampleCard::kEventRecordings));
    const std::vector<std::vector<BYTE>> sound = RawSound(data, CPlayData::kTypeRawEvent);
    std::size_t frames = 0;
    std::size_t soundBytes = 0;
    for (const std::string& movie : movies) {
        EXPECT_EQ(avicheck::Ffprobe("-v error", movie).err, "") << movie;
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
            if (chunk.id == "00dc") {
                EXPECT_FALSE(chunk.data.empty()) << movie << ": a frame without a picture";
                ++frames;
            } else if (chunk.id == "01wb") {
                soundBytes += chunk.data.size();
            }
        }
    }
    std::size_t want = 0;
    for (const std::vector<BYTE>& block : sound) {
        want += block.size();
    }
    EXPECT_EQ(frames, sound.size());
    EXPECT_EQ(soundBytes, want);
}

// A continuous recording whose last sectors the card can no longer read keeps its sound in the AVI
// backup: the open learns that it has sound from its frames' own closing blocks (its one area's
// end cannot say it), so the movie holds the sound of every frame the card gave, as the healthy
// card's does, and names every frame it keeps as silence, the frames the card could not give at
// all included. Worn before the card is opened, the recording is listed up to the last frame the
// load found: the movie holds each of them with its sound and names the end it lacks.
TEST_F(SampleBackup, ARecordingWhoseEndCannotBeReadKeepsItsSoundInItsMovie) {
    constexpr std::uint32_t kDeadSectors = 35;
    test_progress::EnsureQtApplication();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_GE(data.GetNormalCount(), 1);
    const CUnitArray<CQLAreaDat>& areas = data.GetNormalRecording(0).GetAreas();
    ASSERT_EQ(areas.GetSize(), 1);
    const std::uint32_t last = areas.GetAt(0).GetLastSector();
    data.SetNormalEntryFlags(0, CPlayData::kEntryMarked);
    std::vector<std::string> told;
    const auto backUp = [&](const std::string& folder) {
        fs::create_directories(folder);
        BackupJobInput input;
        input.destination = CString::FromUtf8(folder);
        input.family = 0x10;
        input.model = data.GetModel();
        input.data = &data;
        input.reader = &reader;
        input.listFlags = kListSelectsNormal;
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteAviBackup(input), kResultDone);
        told = prompts.Texts();
        const std::vector<std::string> movies = backup_test::Entries(OnlyFolderIn(folder));
        EXPECT_EQ(movies.size(), 1u);
        std::vector<BYTE> sound;
        std::size_t frames = 0;
        for (const std::string& movie : movies) {
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                if (chunk.id == "01wb") {
                    sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
                } else if (chunk.id == "00dc") {
                    ++frames;
                }
            }
        }
        return std::pair{sound, frames};
    };
    const auto [healthy, frames] = backUp(dir_.file("healthy"));
    ASSERT_EQ(frames, 15u * 30u);
    ASSERT_FALSE(healthy.empty());
    EXPECT_TRUE(told.empty());
    // Every frame's time on the healthy card.
    std::vector<CTime> times;
    data.SelectRecording(CPlayData::kTypeRawNormal, 0);
    ASSERT_EQ(data.OpenRecordingRaw(), 1);
    for (DWORD f = 0; f < frames; ++f) {
        ASSERT_TRUE(data.UpdateFrameTexts(f, CPlayData::kTypeRawNormal)) << f;
        times.push_back(data.GetFrameTime());
    }
    data.CloseRecording();
    const std::size_t perFrame = healthy.size() / frames;
    const std::string lead = "バックアップ元から読み込めなかった部分があります。次の記録は";
    const std::string recording = "\n常時録画 2024/05/17 09:00:00";
    {
        fixtures::FailingSectors failing(card, last - (kDeadSectors - 1), last, EIO);
        const auto [dying, dyingFrames] = backUp(dir_.file("dying"));
        EXPECT_GT(failing.FailedReads(), 0) << "the reads never reached the dead end";
        EXPECT_EQ(dyingFrames, frames);
        ASSERT_EQ(dying.size(), healthy.size());
        // The frames whose sound is not the healthy card's are silence, and the message names each
        // of them: those whose sectors failed as their sound was read, and those the card could not
        // give at all (their sound has no place to read from).
        std::vector<DWORD> silent;
        for (DWORD f = 0; f < frames; ++f) {
            const auto from = dying.begin() + static_cast<std::ptrdiff_t>(f * perFrame);
            const auto to = from + static_cast<std::ptrdiff_t>(perFrame);
            if (!std::equal(from, to, healthy.begin() + static_cast<std::ptrdiff_t>(f * perFrame))) {
                EXPECT_TRUE(std::all_of(from, to, [](BYTE b) { return b == 0; })) << f;
                silent.push_back(f);
            }
        }
        ASSERT_FALSE(silent.empty());
        ASSERT_EQ(silent.back() - silent.front() + 1, silent.size()) << "one silent part";
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(silent.size()) / 30);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].rfind(lead, 0), 0u) << told[0];
        EXPECT_NE(told[0].find(recording + "（無音にした部分：" +
                               times[silent.front()].Format("%H:%M:%S").ToUtf8() + "～" +
                               times[silent.back()].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）"),
                  std::string::npos)
            << told[0];
    }

    // The same card worn before it is opened: the load lists the recording up to the last frame it
    // found, and the movie holds every one of them with its sound and names the end it lacks.
    struct Worn {
        std::uint32_t dead;
        DWORD listed;
    };
    for (const Worn worn : {Worn{kDeadSectors, 446}, Worn{500, 406}}) {
        SCOPED_TRACE(worn.dead);
        fixtures::FailingSectors failing(card, last - (worn.dead - 1), last, EIO);
        CCardReader wornReader;
        CPlayData wornData;
        ASSERT_EQ(Load(wornData, wornReader, card), 1);
        ASSERT_EQ(wornData.GetNormalRecording(0).GetFrameTotal(), static_cast<std::int32_t>(worn.listed));
        wornData.SetNormalEntryFlags(0, CPlayData::kEntryMarked);
        fs::create_directories(dir_.file("worn" + std::to_string(worn.dead)));
        BackupJobInput input;
        input.destination = CString::FromUtf8(dir_.file("worn" + std::to_string(worn.dead)));
        input.family = 0x10;
        input.model = wornData.GetModel();
        input.data = &wornData;
        input.reader = &wornReader;
        input.listFlags = kListSelectsNormal;
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteAviBackup(input), kResultDone);
        wornData.WaitForIndexWorkers();
        EXPECT_GT(failing.FailedReads(), 0) << "the load never reached the dead end";
        EXPECT_LE(failing.FailedReads(), 100) << "the load and the backup together";
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{
                                       lead + "読み込めなかった部分から後を除いてバックアップしました。" +
                                       recording + "（除いた部分：" +
                                       times[worn.listed].Format("%H:%M:%S").ToUtf8() + "～記録の終わり）"});
        const std::vector<std::string> movies =
            backup_test::Entries(OnlyFolderIn(dir_.file("worn" + std::to_string(worn.dead))));
        ASSERT_EQ(movies.size(), 1u);
        std::vector<BYTE> sound;
        DWORD pictures = 0;
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movies[0]).chunks) {
            if (chunk.id == "01wb") {
                sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
            } else if (chunk.id == "00dc" && !chunk.data.empty()) {
                ++pictures;
            }
        }
        EXPECT_EQ(pictures, worn.listed);
        ASSERT_EQ(sound.size(), perFrame * worn.listed);
        EXPECT_TRUE(std::equal(sound.begin(), sound.end(), healthy.begin()));
    }
}

} // namespace

namespace {

// The VT-26 sample (the model whose dialog offers the folder-layout backup) backed up into the
// recorders' folders from the card and from its backup images: each backup lists the card's event
// recordings at their times, with their lengths, frames and the triggers the folder layout can
// name, and both mark each event's trigger frame, and the frames after it, with the event mark of
// the trigger frame's block and every frame with the trigger its recorder marked the event's area
// with, the same from either source.
TEST_F(SampleBackup, TheVt26FoldersFromTheCardAndFromItsImagesListAndMarkItsEventsAlike) {
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kVt26Image;
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, card), 1);
    ASSERT_EQ(data.GetEventCount(), fixtures::SampleCard::kEventRecordings);
    const auto allOf = [](const std::string& out, CPlayData& source, CCardReader& sourceReader) {
        fs::create_directories(out);
        return backup_test::EverythingOf(source, sourceReader, out);
    };
    ASSERT_EQ(WriteCardFolderBackup(allOf(dir_.file("from-card"), data, reader)), kResultDone);
    ASSERT_EQ(WriteImageBackup(allOf(dir_.file("images"), data, reader)), kResultDone);
    CCardReader imagesReader;
    CPlayData images;
    ASSERT_EQ(Load(images, imagesReader, OnlyFolderIn(dir_.file("images"))), 1);
    ASSERT_EQ(WriteImageFolderBackup(allOf(dir_.file("from-images"), images, imagesReader)), kResultDone);

    struct Marks {
        BYTE kind;
        WORD mark;
        BYTE triggerKind;
        BYTE triggerFlags;
        bool operator==(const Marks&) const = default;
    };
    std::vector<std::vector<Marks>> marks;
    for (const char* form : {"from-card", "from-images"}) {
        SCOPED_TRACE(form);
        const std::string job = OnlyFolderIn(dir_.file(form));
        CCardReader backupReader;
        CPlayData backup;
        ASSERT_EQ(Load(backup, backupReader, job), 1);
        ASSERT_EQ(backup.GetEventCount(), data.GetEventCount());
        for (WORD i = 0; i < data.GetEventCount(); ++i) {
            const BYTE raw = CPlayData::kTypeRawEvent;
            const BYTE file = CPlayData::kTypeFileEvent;
            EXPECT_EQ(backup.GetEntryStartTime(i, file).GetTime(), data.GetEntryStartTime(i, raw).GetTime())
                << i;
            EXPECT_EQ(backup.GetEntryEndTime(i, file).GetTime(), data.GetEntryEndTime(i, raw).GetTime()) << i;
            EXPECT_EQ(backup.GetFileCard().GetEventList()[i].frameCount,
                      static_cast<int>(data.GetEventRecording(i).GetFrameTotal()))
                << i;
        }
        // The folder layout keeps no boundary between recordings made back to back: the card's
        // two continuous recordings come back as one entry of all their frames.
        ASSERT_EQ(data.GetNormalCount(), 2);
        ASSERT_EQ(backup.GetNormalCount(), 1);
        EXPECT_EQ(backup.GetFileCard().GetNormalList()[0].frameCount,
                  static_cast<int>(data.GetNormalRecording(0).GetFrameTotal() +
                                   data.GetNormalRecording(1).GetFrameTotal()));
        // The count the README gives.
        EXPECT_EQ(backup.GetFileCard().GetNormalList()[0].frameCount, 900);
        EXPECT_EQ(backup.GetEntryText(CPlayData::kTypeFileNormal, 0, CPlayData::kColumnLength).ToUtf8(),
                  "29秒");
        // The trigger column: the impact is named as on the card; the folder layout has no kind
        // for the separate sudden-braking trigger, so the hard brake lists without one.
        ASSERT_EQ(data.GetEntryText(CPlayData::kTypeRawEvent, 0, CPlayData::kColumnLength).ToUtf8(),
                  "急ブレーキ");
        ASSERT_EQ(data.GetEntryText(CPlayData::kTypeRawEvent, 1, CPlayData::kColumnLength).ToUtf8(), "衝撃");
        EXPECT_EQ(backup.GetEntryText(CPlayData::kTypeFileEvent, 0, CPlayData::kColumnLength).ToUtf8(), "");
        EXPECT_EQ(backup.GetEntryText(CPlayData::kTypeFileEvent, 1, CPlayData::kColumnLength).ToUtf8(),
                  "衝撃");
        std::vector<Marks> frames;
        for (const backup_test::PeekedSet& set : backup_test::PeekSets(job, true)) {
            for (const backup_test::PeekedFrame& f : set.frames) {
                frames.push_back({f.kind, f.mark, f.triggerKind, f.triggerFlags});
            }
        }
        marks.push_back(frames);
    }
    ASSERT_EQ(marks.size(), 2u);
    ASSERT_EQ(marks[0].size(), marks[1].size());
    const std::size_t frames = static_cast<std::size_t>(fixtures::SampleCard::kEventSeconds) * 30;
    const std::size_t trigger = static_cast<std::size_t>(fixtures::SampleCard::kEventSecondsBefore) * 30;
    ASSERT_EQ(marks[0].size(), 2 * frames);
    // The impact's frames after its first carry its trigger class, from either source.
    const std::size_t impactSecondFrame =
        static_cast<std::size_t>(data.GetEventRecording(0).GetFrameTotal()) + 1;
    EXPECT_EQ(marks[0].at(impactSecondFrame).triggerKind, 1);
    for (std::size_t form = 0; form < marks.size(); ++form) {
        for (std::size_t e = 0; e < 2; ++e) {
            SCOPED_TRACE(std::to_string(form) + ", event " + std::to_string(e));
            // The pre-event area's frames, then the trigger frame, which the backup marks with the
            // event mark of its block's status bit, and the frames after it, which keep that mark.
            EXPECT_EQ(marks[form][e * frames].kind, 2);
            EXPECT_EQ(marks[form][e * frames + trigger - 1].kind, 2);
            EXPECT_EQ(marks[form][e * frames + trigger].kind, 3);
            EXPECT_EQ(marks[form][e * frames + trigger].mark, 0x80);
            EXPECT_EQ(marks[form][e * frames + frames - 1].mark, 0x80);
        }
    }
    // Both sources give each frame the same kind and trigger, and from each trigger frame on the
    // same mark (the frames before the first trigger take theirs by each writer's own rule).
    for (std::size_t k = 0; k < marks[0].size(); ++k) {
        const Marks& card = marks[0][k];
        const Marks& image = marks[1][k];
        ASSERT_TRUE(card.kind == image.kind && card.triggerKind == image.triggerKind &&
                    card.triggerFlags == image.triggerFlags)
            << "event frame " << k;
        if (k % frames >= trigger) {
            ASSERT_EQ(card.mark, image.mark) << "event frame " << k;
        }
    }
    // The player finds each event where its area begins, as the recorder marked it.
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        SCOPED_TRACE(i);
        data.SelectRecording(CPlayData::kTypeRawEvent, i);
        ASSERT_EQ(data.OpenRecordingRaw(), 1);
        EXPECT_EQ(data.GetRecordCount(), 1);
        data.CloseRecording();
    }
}

} // namespace

namespace {

// The sample opened while its drive cannot read some sectors, then backed up whole into images
// through the backup dialog: the backup says that recordings may be missing only where the open
// could not tell whether one lay in what it could not read (a recording lost whole at the newest
// end of its ring, which the open does not list), never after an open whose unread sectors lie in
// space no recording was written to, however many reads failed there.
TEST_F(SampleBackup, SaysRecordingsMayBeMissingOnlyWhereTheOpenCouldNotTell) {
    const std::string card = dir_.file(fixtures::SampleCard::kRawImage);
    fs::copy_file(fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage, card);
    DWORD ringEnd = 0;
    DWORD newestFirst = 0;
    DWORD normalStart = 0;
    DWORD eventStart = 0;
    DWORD eventsLast = 0;
    {
        CPlayData intact;
        CCardReader reader;
        ASSERT_EQ(Load(intact, reader, card), 1);
        ASSERT_EQ(intact.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
        const CArray<ST_VSD_INF>& regions = reader.GetRegionTable(kLayoutCard);
        for (int i = 0; i < regions.GetSize(); ++i) {
            if (regions[i].regionClass == kRegionClassNormal) {
                ringEnd = std::max(ringEnd, regions[i].endSector);
            }
        }
        for (const CQLRecList& recording : intact.GetRawCard().GetNormalList()) {
            newestFirst = std::max(newestFirst, recording.GetAreas()[0].GetFirstSector());
        }
        ASSERT_GT(ringEnd, newestFirst);
        normalStart = intact.GetRawCard().GetPrimaryBlock().GetValue(FormatField::normalAreaStart);
        eventStart = intact.GetRawCard().GetPrimaryBlock().GetValue(FormatField::eventAreaStart);
        for (const CQLRecList& recording : intact.GetRawCard().GetEventList()) {
            eventsLast =
                std::max(eventsLast, recording.GetAreas()[recording.GetAreaCount() - 1].GetLastSector());
        }
        ASSERT_GT(eventsLast, eventStart);
    }
    const std::string line =
        "\n読み込み時に読み込めなかった部分に記録があった場合、その記録は一覧に表示されず、"
        "バックアップされていません。";
    const int normal = fixtures::SampleCard::kRawNormalRecordings;
    const int events = fixtures::SampleCard::kEventRecordings;
    const struct {
        const char* what;
        DWORD first;
        DWORD last;
        int listed; // continuous recordings the open lists
        int listedEvents;
        bool unreadInBackup; // the backup meets sectors it cannot read
        bool line;
    } cases[] = {
        {"sectors of the continuous ring after its last recording", ringEnd + 256, ringEnd + 263, normal,
         events, false, false},
        {"the newest continuous recording, wholly", newestFirst, ringEnd - 1, normal - 1, events, true, true},
        // The first recording's start header and the head of its first frame: every recording is
        // listed, and the backup keeps them all.
        {"the first two sectors of the continuous ring", normalStart, normalStart + 1, normal, events, true,
         false},
        // Nothing of a ring's recordings reads: the open cannot tell what the ring held.
        {"the continuous ring's recordings, wholly", normalStart, ringEnd - 1, 0, events, false, true},
        {"the event ring's recordings, wholly", eventStart, eventsLast, normal, 0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        fixtures::FailingSectors failing(card, c.first, c.last, EIO);
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(Load(data, reader, card), 1);
        ASSERT_GT(failing.FailedReads(), 0) << "the open never read the sectors";
        EXPECT_EQ(data.GetNormalCount(), c.listed);
        EXPECT_EQ(data.GetEventCount(), c.listedEvents);
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(backup_test::RunWholeBackupDialog(data, &reader, data.GetFamily(), data.GetModel(), out,
                                                    CBackupDLG::kIdcImageForm),
                  IDOK);
        const std::vector<std::string> texts = prompts.Texts();
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), "完了しました");
        if (c.line || c.unreadInBackup) {
            ASSERT_EQ(texts.size(), 2u);
            EXPECT_EQ(texts[0].rfind("バックアップ元から読み込めなかった部分があります。", 0), 0u)
                << texts[0];
            EXPECT_EQ(texts[0].find(line) != std::string::npos, c.line) << texts[0];
        } else {
            EXPECT_EQ(texts, std::vector<std::string>{"完了しました"});
        }
        // The images hold every recording the open listed.
        const std::string job = OnlyFolderIn(out);
        ASSERT_FALSE(job.empty());
        CPlayData copy;
        CCardReader copyReader;
        ASSERT_EQ(Load(copy, copyReader, job), 1);
        EXPECT_EQ(Captions(copy), Captions(data));
    }
}

} // namespace

namespace {

// The VT-59 sample with a stretch of 64 sectors in the middle of its first recording unreadable
// from the open (frames 319 to 324 and the sectors around them): the AVI backup keeps every frame
// after the stretch, each at its time, the stretch's frames as empty pictures with silence, and
// names the part; the failed reads of the load and the backup together stay bounded.
TEST_F(SampleBackup, TheAviBackupPassesAStretchTheLoadCouldNotRead) {
    test_progress::EnsureQtApplication();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage;
    const auto backUp = [&](const std::string& folder, CPlayData& data, CCardReader& reader) {
        const std::vector<std::string> told = BackUpFirstRecordingAsAvi(data, reader, folder);
        const std::vector<std::string> movies = backup_test::Entries(OnlyFolderIn(folder));
        EXPECT_EQ(movies.size(), 1u);
        struct Movie {
            std::vector<std::string> told;
            std::vector<DWORD> empty;
            DWORD frames = 0;
            std::vector<BYTE> sound;
        } movie;
        movie.told = told;
        for (const std::string& path : movies) {
            EXPECT_EQ(avicheck::Ffprobe("-v error", path).err, "") << path;
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
                if (chunk.id == "00dc") {
                    if (chunk.data.empty()) {
                        movie.empty.push_back(movie.frames);
                    }
                    ++movie.frames;
                } else if (chunk.id == "01wb") {
                    movie.sound.insert(movie.sound.end(), chunk.data.begin(), chunk.data.end());
                }
            }
        }
        return movie;
    };
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, card), 1);
    const auto healthy = backUp(dir_.file("healthy"), data, reader);
    ASSERT_EQ(healthy.frames, 450u);
    ASSERT_TRUE(healthy.empty.empty());
    const std::size_t perFrame = healthy.sound.size() / healthy.frames;
    // The times of the frames on the healthy card.
    std::vector<std::string> times;
    data.SelectRecording(CPlayData::kTypeRawNormal, 0);
    ASSERT_EQ(data.OpenRecordingRaw(), 1);
    for (DWORD f = 0; f < healthy.frames; ++f) {
        ASSERT_TRUE(data.UpdateFrameTexts(f, CPlayData::kTypeRawNormal)) << f;
        times.push_back(data.GetFrameTime().Format("%H:%M:%S").ToUtf8());
    }
    data.CloseRecording();

    fixtures::FailingSectors failing(card, 934713, 934776, EIO);
    CCardReader wornReader;
    CPlayData worn;
    ASSERT_EQ(Load(worn, wornReader, card), 1);
    const auto dying = backUp(dir_.file("worn"), worn, wornReader);
    worn.WaitForIndexWorkers();
    EXPECT_GT(failing.FailedReads(), 0) << "the load never reached the stretch";
    EXPECT_LE(failing.FailedReads(), 100) << "the load and the backup together";
    EXPECT_EQ(dying.frames, 450u);
    ASSERT_FALSE(dying.empty.empty());
    EXPECT_EQ(dying.empty.back() - dying.empty.front() + 1, dying.empty.size())
        << "one part without pictures";
    EXPECT_LE(dying.empty.front(), 319u);
    EXPECT_GE(dying.empty.back(), 324u);
    EXPECT_LT(dying.empty.back(), 340u) << "the frames after the stretch are kept";
    // The sound of every frame the card gave, silence for the others.
    ASSERT_EQ(dying.sound.size(), healthy.sound.size());
    std::vector<DWORD> silent;
    for (DWORD f = 0; f < dying.frames; ++f) {
        const auto from = dying.sound.begin() + static_cast<std::ptrdiff_t>(f * perFrame);
        if (!std::equal(from, from + static_cast<std::ptrdiff_t>(perFrame),
                        healthy.sound.begin() + static_cast<std::ptrdiff_t>(f * perFrame))) {
            silent.push_back(f);
        }
    }
    ASSERT_FALSE(silent.empty());
    EXPECT_EQ(silent.back() - silent.front() + 1, silent.size()) << "one silent part";
    const auto timeOf = [&](DWORD f) { return times.at(f); };
    const auto part = [&](const char* label, const std::vector<DWORD>& frames) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.1f秒", frames.size() / 30.0);
        return std::string("\n常時録画 2024/05/17 09:00:00（") + label + "：" + timeOf(frames.front()) +
               "～" + timeOf(frames.back()) + "、" + seconds + "）";
    };
    EXPECT_EQ(dying.told, std::vector<std::string>{
                              "バックアップ元から読み込めなかった部分があります。次の記録は読み込め"
                              "なかった部分の映像を除き、音声を無音にしてバックアップしました。" +
                              part("映像を除いた部分", dying.empty) + part("無音にした部分", silent)});
}

} // namespace

namespace {

// The first continuous recording of the WLM-34 and VT-59 samples on a card that could not read its
// start from before the open (its start header alone, or with its first frames) backed up into AVI
// movies: every frame the card gives is the intact card's backup's, at its own place; the frames of
// the start it does not give (or that do not decode without the key frame it lost) are empty
// pictures with their sound's place kept, and the message names them from the recording's time;
// the sound keeps the recording's 16-bit format and the card's samples.
TEST_F(SampleBackup, ARecordingWhoseStartIsLostKeepsItsFramesAtTheirPlacesInItsMovie) {
    test_progress::EnsureQtApplication();
    struct Case {
        const char* what;
        const char* image;
        std::uint32_t sectors; // unreadable from the recording's first sector on
        DWORD lost;            // the recording's frames from its start without a picture
        DWORD silent;          // ... and without the card's sound
    };
    const Case cases[] = {
        {"WLM-34, its start header", fixtures::SampleCard::kWlmImage, 2, 0, 0},
        // The sound of frame 4 lies past the sectors lost.
        {"WLM-34, its first 64 sectors", fixtures::SampleCard::kWlmImage, 64, 5, 4},
        {"VT-59, its start header and frame 0's block", fixtures::SampleCard::kRawImage, 2, 30, 1},
        {"VT-59, its first 64 sectors", fixtures::SampleCard::kRawImage, 64, 30, 6},
    };
    struct Backup {
        std::vector<avicheck::Bytes> pictures;
        std::vector<BYTE> sound;
        std::string audio;
        std::vector<std::string> told;
        int failedReads = 0;
    };
    int runs = 0;
    const auto backUp = [&](const std::string& card,
                            std::optional<std::pair<std::uint32_t, std::uint32_t>> dead) {
        Backup backup;
        std::optional<fixtures::FailingSectors> failing;
        if (dead) {
            failing.emplace(card, dead->first, dead->second, EIO);
        }
        CCardReader reader;
        CPlayData data;
        EXPECT_EQ(Load(data, reader, card), 1);
        const std::string folder = dir_.file("backup" + std::to_string(++runs));
        backup.told = BackUpFirstRecordingAsAvi(data, reader, folder);
        backup.failedReads = failing ? failing->FailedReads() : 0;
        const std::vector<std::string> movies = backup_test::Entries(OnlyFolderIn(folder));
        EXPECT_EQ(movies.size(), 1u);
        for (const std::string& movie : movies) {
            backup.audio = avicheck::StreamEntries(movie, "a", "codec_name,sample_rate,channels");
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                if (chunk.id == "01wb") {
                    backup.sound.insert(backup.sound.end(), chunk.data.begin(), chunk.data.end());
                } else if (chunk.id == "00dc") {
                    backup.pictures.push_back(chunk.data);
                }
            }
        }
        return backup;
    };
    const std::string lead = "バックアップ元から読み込めなかった部分があります。次の記録は";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = fixtures::SampleCardFolder() + "/" + c.image;
        // The intact card: the recording's first sector, its name and its frames' times.
        std::uint32_t first = 0;
        std::vector<CTime> times;
        CString named;
        WORD fps = 1;
        {
            CCardReader reader;
            CPlayData data;
            ASSERT_EQ(Load(data, reader, card), 1);
            first = data.GetNormalRecording(0).GetAreas()[0].GetFirstSector();
            named = data.GetEntryStartTime(0, CPlayData::kTypeRawNormal).Format("%Y/%m/%d %H:%M:%S");
            data.SelectRecording(CPlayData::kTypeRawNormal, 0);
            ASSERT_EQ(data.OpenRecordingRaw(), 1);
            fps = data.GetFrameRate();
            for (DWORD f = 0; f < data.GetFrameCount(); ++f) {
                ASSERT_TRUE(data.UpdateFrameTexts(f, CPlayData::kTypeRawNormal)) << f;
                times.push_back(data.GetFrameTime());
            }
            data.CloseRecording();
        }
        const Backup healthy = backUp(card, std::nullopt);
        ASSERT_EQ(healthy.pictures.size(), times.size());
        ASSERT_TRUE(healthy.told.empty());
        const Backup worn = backUp(card, std::pair{first, first + c.sectors - 1});
        EXPECT_GT(worn.failedReads, 0) << "the load never met the lost start";
        EXPECT_LE(worn.failedReads, 100) << "the load and the backup together";
        EXPECT_EQ(worn.audio, healthy.audio);
        ASSERT_EQ(worn.pictures.size(), healthy.pictures.size());
        for (std::size_t f = 0; f < worn.pictures.size(); ++f) {
            if (f < c.lost) {
                EXPECT_TRUE(worn.pictures[f].empty()) << f;
            } else {
                EXPECT_EQ(worn.pictures[f], healthy.pictures[f]) << f;
            }
        }
        ASSERT_EQ(worn.sound.size(), healthy.sound.size());
        const std::size_t perFrame = healthy.sound.size() / times.size();
        const auto given = static_cast<std::ptrdiff_t>(c.silent * perFrame);
        EXPECT_TRUE(
            std::all_of(worn.sound.begin(), worn.sound.begin() + given, [](BYTE b) { return b == 0; }));
        EXPECT_TRUE(std::equal(worn.sound.begin() + given, worn.sound.end(), healthy.sound.begin() + given));
        const auto part = [&](const char* label, DWORD frames) {
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%.1f秒", static_cast<double>(frames) / fps);
            return "\n常時録画 " + named.ToUtf8() + "（" + label + "：" +
                   times[0].Format("%H:%M:%S").ToUtf8() + "～" +
                   times[frames - 1].Format("%H:%M:%S").ToUtf8() + "、" + seconds + "）";
        };
        if (c.lost == 0) {
            EXPECT_TRUE(worn.told.empty()) << worn.told.front();
        } else {
            EXPECT_EQ(worn.told, std::vector<std::string>{
                                     lead +
                                     "読み込めなかった部分の映像を除き、音声を無音にしてバッ"
                                     "クアップしました。" +
                                     part("映像を除いた部分", c.lost) + part("無音にした部分", c.silent)});
        }
    }
}

// The WLM-34 sample with the start header of every area of every recording unreadable from the
// open: no header the card gives names the sound's format, so the AVI backup of the first
// continuous recording keeps every picture, writes no sound (under another format it would be
// noise) and says so in its message, naming the recording.
TEST_F(SampleBackup, AMovieWhoseSoundFormatNoHeaderNamesIsBackedUpWithoutItAndSaysSo) {
    test_progress::EnsureQtApplication();
    const std::string card = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kWlmImage;
    std::vector<fixtures::FailingSectors::FileBytes> dead;
    CString named;
    {
        CCardReader reader;
        CPlayData data;
        ASSERT_EQ(Load(data, reader, card), 1);
        named = data.GetEntryStartTime(0, CPlayData::kTypeRawNormal).Format("%Y/%m/%d %H:%M:%S");
        for (const CUnitArray<CQLRecList>* list :
             {&data.GetRawCard().GetNormalList(), &data.GetRawCard().GetEventList()}) {
            for (const CQLRecList& recording : *list) {
                for (const CQLAreaDat& area : recording.GetAreas()) {
                    // This model writes its start header twice.
                    const std::uint64_t header = area.GetFirstSector();
                    dead.push_back({card, header * 512, (header + 2) * 512 - 1});
                }
            }
        }
    }
    ASSERT_GE(dead.size(), 2u);
    struct Backup {
        std::vector<avicheck::Bytes> pictures;
        std::size_t soundChunks = 0;
        std::string audio;
        std::vector<std::string> told;
        int failedReads = 0;
    };
    int runs = 0;
    const auto backUp = [&](bool worn) {
        Backup backup;
        std::optional<fixtures::FailingSectors> failing;
        if (worn) {
            failing.emplace(dead, EIO);
        }
        CCardReader reader;
        CPlayData data;
        EXPECT_EQ(Load(data, reader, card), 1);
        const std::string folder = dir_.file("soundless" + std::to_string(++runs));
        backup.told = BackUpFirstRecordingAsAvi(data, reader, folder);
        backup.failedReads = failing ? failing->FailedReads() : 0;
        const std::vector<std::string> movies = backup_test::Entries(OnlyFolderIn(folder));
        EXPECT_EQ(movies.size(), 1u);
        for (const std::string& movie : movies) {
            EXPECT_EQ(avicheck::Ffprobe("-v error", movie).err, "") << movie;
            backup.audio = avicheck::StreamEntries(movie, "a", "codec_name,sample_rate,channels");
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                if (chunk.id == "00dc") {
                    backup.pictures.push_back(chunk.data);
                } else if (chunk.id.size() == 4 && chunk.id.substr(2) == "wb") {
                    ++backup.soundChunks;
                }
            }
        }
        return backup;
    };
    const Backup healthy = backUp(false);
    ASSERT_TRUE(healthy.told.empty()) << healthy.told.front();
    EXPECT_EQ(healthy.audio, "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n");
    const Backup worn = backUp(true);
    EXPECT_GT(worn.failedReads, 0) << "the load never met the lost headers";
    EXPECT_LE(worn.failedReads, 100) << "the load and the backup together";
    EXPECT_EQ(worn.pictures, healthy.pictures) << "every picture the intact card's, at its place";
    EXPECT_EQ(worn.audio, "") << "no sound under a format it was not recorded in";
    EXPECT_EQ(worn.soundChunks, 0u);
    EXPECT_EQ(worn.told,
              std::vector<std::string>{
                  "バックアップ元から読み込めなかった部分があります。\n次の記録は音声の形式を読み込"
                  "めなかったため、音声を除いてバックアップしました。\n常時録画 " +
                  named.ToUtf8()});
}

} // namespace

namespace {

// A chunk's bytes as a sum to compare them by.
std::string ChunkSum(const avicheck::Bytes& bytes) {
    return std::to_string(std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())));
}

// The WLM-34 and VT-59 samples with the stretches of the outputs' tests unreadable from the open
// (from a frame's block or in its picture inside a group of pictures, and up to a key frame's
// head): the AVI backup of the first continuous recording keeps every frame the card gives with
// the intact card's backup's picture, at its place; a frame whose picture, or one it is decoded
// from, lies in the stretch is an empty picture at its own place, named exactly; the failed reads
// of the load and the backup together stay bounded.
TEST_F(SampleBackup, TheAviBackupLeavesOutTheFramesBuiltOnAPictureTheCardCouldNotGive) {
    test_progress::EnsureQtApplication();
    struct Movie {
        std::vector<std::string> told;
        std::vector<std::string> pictures; // sums of the bytes, empty for an empty chunk
        std::size_t sound = 0;
        int failedReads = 0;
    };
    const auto backUp = [&](const std::string& card, std::optional<lost_pictures::Stretch> stretch,
                            const std::string& folder) {
        Movie movie;
        std::optional<fixtures::FailingSectors> failing;
        if (stretch) {
            failing.emplace(card, stretch->first, stretch->last, EIO);
        }
        CCardReader reader;
        CPlayData data;
        EXPECT_EQ(Load(data, reader, card), 1);
        movie.told = BackUpFirstRecordingAsAvi(data, reader, folder);
        movie.failedReads = failing ? failing->FailedReads() : 0;
        const std::vector<std::string> files = backup_test::Entries(OnlyFolderIn(folder));
        EXPECT_EQ(files.size(), 1u);
        for (const std::string& path : files) {
            EXPECT_EQ(avicheck::Ffprobe("-v error", path).err, "") << path;
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(path).chunks) {
                if (chunk.id == "00dc") {
                    movie.pictures.push_back(chunk.data.empty() ? std::string() : ChunkSum(chunk.data));
                } else if (chunk.id == "01wb") {
                    movie.sound += chunk.data.size();
                }
            }
        }
        return movie;
    };
    for (const lost_pictures::Sample& sample : lost_pictures::kSamples) {
        SCOPED_TRACE(sample.what);
        const std::string card = fixtures::SampleCardFolder() + "/" + sample.image;
        const lost_pictures::Layout layout = lost_pictures::ReadLayout(card);
        const Movie intact = backUp(card, std::nullopt, dir_.file(std::string(sample.what) + "-intact"));
        ASSERT_EQ(intact.pictures.size(), layout.frames);
        ASSERT_TRUE(intact.told.empty());
        for (std::size_t n = 0; n < std::size(lost_pictures::kCases); ++n) {
            const lost_pictures::Stretch stretch =
                lost_pictures::StretchOf(layout, sample, lost_pictures::kCases[n]);
            SCOPED_TRACE(lost_pictures::CaseName(lost_pictures::kCases[n], stretch));
            const std::set<DWORD> lost = lost_pictures::LostFrames(layout, stretch, 0);
            const Movie worn = backUp(card, stretch, dir_.file(std::string(sample.what) + std::to_string(n)));
            EXPECT_GT(worn.failedReads, 0);
            EXPECT_LE(worn.failedReads, 30) << "the load and the backup together";
            ASSERT_EQ(worn.pictures.size(), intact.pictures.size()) << "every frame keeps its place";
            EXPECT_EQ(worn.sound, intact.sound);
            std::set<DWORD> empty;
            std::set<DWORD> differ;
            for (DWORD f = 0; f < layout.frames; ++f) {
                if (worn.pictures[f].empty()) {
                    empty.insert(f);
                } else if (worn.pictures[f] != intact.pictures[f]) {
                    differ.insert(f);
                }
            }
            EXPECT_EQ(lost_pictures::Frames(differ), "") << "pictures the card did not give";
            EXPECT_EQ(lost_pictures::Frames(empty), lost_pictures::Frames(lost));
            // The lines that name the frames without pictures, after the lead (a stretch in the
            // second camera's pictures alone takes nothing from the movie of the main camera).
            ASSERT_LE(worn.told.size(), 1u);
            const std::string told = worn.told.empty() ? std::string() : worn.told[0];
            EXPECT_TRUE(told.empty() ||
                        told.rfind("バックアップ元から読み込めなかった部分があります。次の記録は", 0) == 0)
                << told;
            std::string lines;
            for (std::size_t at = told.find('\n'); at != std::string::npos;) {
                const std::size_t next = told.find('\n', at + 1);
                const std::string line = told.substr(at, next - at);
                if (line.find("映像を除いた部分") != std::string::npos) {
                    lines += line;
                }
                at = next;
            }
            const std::string named = lost_pictures::PartLines(layout, lost, "映像を除いた部分");
            EXPECT_TRUE(lines == named) << told << "\nnot\n" << named;
        }
    }
}

} // namespace
