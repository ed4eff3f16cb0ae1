// The AVI backup of a model-22 card: each recording becomes Motion-JPEG movies with its sound,
// which ffprobe reads without a complaint (one MJPEG and one PCM stream of the recording's sound);
// a video chunk per frame, each showing its frame's number under the captions, and sound chunks
// that add up to the frames' blocks. A small part size splits a recording into parts that each
// pass. Recordings of the same second get names of their own. A cancel removes the recording it
// was writing and keeps the ones it finished. With CORVANE_SCREENSHOT_DIR set, a captioned frame
// is saved as a picture.
#include "backup/backup_captions.h"
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/export/avi_file_check.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/numbered_pictures.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/fixtures/two_cards.h"

#include <QImage>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::DrainQueue;
using backup_test::Entries;
using fixtures::Bytes;

class AviBackup : public ::testing::Test {
protected:
    // The card's cameras: one by default.
    virtual fixtures::FolderCardOptions Options() const { return {}; }

    void SetUp() override {
        // Captions are drawn with the application's fonts.
        test_progress::EnsureQtApplication();
        fixtures::FolderCardOptions options = Options();
        options.storedModelId = FindCardModelByNumber(22)->storedId;
        options.sizeCode = 4; // 640 x 480
        card_ = fixtures::BuildFolderCard(dir_.file("card.img"), options);
        data_.SetRawSourceInfo(CString::FromUtf8(card_.image->path()), 1, CRawCardData::kCardSource,
                               &reader_);
        ASSERT_EQ(data_.LoadListsRaw(), 1);
        ASSERT_EQ(data_.GetModel(), 22);
    }
    void TearDown() override { DrainQueue(); }

    BackupJobInput AllOf(const std::string& destination) {
        BackupJobInput input;
        input.destination = CString::FromUtf8(destination);
        input.family = 0x10;
        input.model = 22;
        input.data = &data_;
        input.reader = &reader_;
        input.allMode = true;
        input.listFlags = kListHasNormal | kListHasEvent;
        input.captionDate = true;
        input.captionEvent = true;
        input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
        return input;
    }

    // The movies of a recording (its parts in order) read as one: its video chunks' pictures and
    // its sound.
    struct Movie {
        std::vector<Bytes> pictures;
        Bytes sound;
    };
    static Movie ReadMovie(const std::vector<std::string>& parts) {
        Movie movie;
        for (const std::string& part : parts) {
            // ffprobe reads every part without a word.
            const avicheck::StreamsProbe probe =
                avicheck::ProbeStreams(part, "codec_name", "codec_name,sample_rate,channels");
            EXPECT_EQ(probe.err, "") << part;
            EXPECT_EQ(probe.video, "codec_name=mjpeg\n") << part;
            EXPECT_EQ(probe.audio, "codec_name=pcm_s16le\nsample_rate=8000\nchannels=1\n") << part;
            const avicheck::AviFile file = avicheck::ReadAvi(part);
            for (const avicheck::Chunk& chunk : file.chunks) {
                if (chunk.id == "00dc") {
                    movie.pictures.push_back(chunk.data);
                } else if (chunk.id == "01wb") {
                    movie.sound.insert(movie.sound.end(), chunk.data.begin(), chunk.data.end());
                }
            }
        }
        return movie;
    }

    fixtures::TempDir dir_;
    fixtures::FolderCard card_;
    // The data set reads through the reader until it closes: the reader goes last.
    CCardReader reader_;
    CPlayData data_;
};

int NumberOf(const Bytes& jpeg) {
    Bytes bgr;
    int width = 0;
    int height = 0;
    return fixtures::DecodeJpegPicture(jpeg, bgr, width, height)
               ? fixtures::ReadPictureNumber(bgr, width, height)
               : -1;
}

TEST_F(AviBackup, EveryRecordingBecomesMoviesThatShowItsFramesWithTheirSound) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteAviBackup(AllOf(out)), kResultDone);
    const std::vector<std::string> jobs = Entries(out);
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<std::string> names;
    for (const std::string& file : Entries(jobs[0])) {
        names.push_back(fs::path(file).filename().string());
    }
    // The event recording's name carries its label.
    const std::string label =
        data_.GetEntryText(CPlayData::kTypeRawEvent, 0, CPlayData::kColumnLength).ToUtf8();
    EXPECT_EQ(names, (std::vector<std::string>{"20240517_090100_001.avi", "20240517_090300_001.avi",
                                               "20240517_090400[" + label + "]_001.avi",
                                               "20240517_090500_001.avi"}));
    for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card_.recordings[r];
        const std::string name = r < 2 ? names[r] : (r == 2 ? names[3] : names[2]);
        const Movie movie = ReadMovie({jobs[0] + "/" + name});
        ASSERT_EQ(movie.pictures.size(), static_cast<std::size_t>(want.frames)) << want.what;
        Bytes sound;
        for (int k = 0; k < want.frames; ++k) {
            EXPECT_EQ(NumberOf(movie.pictures[static_cast<std::size_t>(k)]), want.firstNumber + k)
                << want.what << " frame " << k;
            const Bytes block = fixtures::FolderFrameSound(want.firstNumber + k);
            sound.insert(sound.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(movie.sound == sound) << want.what << ": " << movie.sound.size() << " bytes of sound";
    }
}

// Two cameras whose sound the recorder keeps with the first camera's units only: the last unit
// of every area is the second camera's, and carries none.
class TwoCameraAviBackup : public AviBackup {
protected:
    fixtures::FolderCardOptions Options() const override {
        fixtures::FolderCardOptions options;
        options.subBlocks = 1;
        options.cameras = 2;
        return options;
    }
};

TEST_F(TwoCameraAviBackup, TheSoundOfTheFirstCamerasUnitsGoesIntoEveryMovie) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    ASSERT_EQ(WriteAviBackup(AllOf(out)), kResultDone);
    const std::vector<std::string> jobs = Entries(out);
    ASSERT_EQ(jobs.size(), 1u);
    const std::vector<std::string> files = Entries(jobs[0]);
    ASSERT_EQ(files.size(), card_.recordings.size());
    // The files in name order: the two normal recordings, the event, the last normal one.
    const std::size_t fileOf[] = {0, 1, 3, 2};
    for (std::size_t r = 0; r < card_.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card_.recordings[r];
        const Movie movie = ReadMovie({files[fileOf[r]]});
        ASSERT_EQ(movie.pictures.size(), static_cast<std::size_t>(want.frames)) << want.what;
        Bytes sound;
        for (int k = 0; k < want.frames; ++k) {
            const Bytes block = fixtures::FolderFrameSound(want.firstNumber + k);
            sound.insert(sound.end(), block.begin(), block.end());
        }
        EXPECT_TRUE(movie.sound == sound) << want.what << ": " << movie.sound.size() << " bytes of sound";
    }
}

// The sound of a recording goes in chunks of a second's frames: frame 0's sound waits for the
// frames after it, so that the first chunk holds frames 0 to R and each later one R frames, up to
// a last, shorter one; at one frame a second every frame's sound is a chunk of its own.
TEST_F(AviBackup, SoundChunksGatherTheFramesOfEachSecondAfterTheFirstFrame) {
    struct Case {
        std::uint16_t rate;
        int frames;
        std::vector<int> framesPerChunk;
    } const cases[] = {
        {1, 4, {1, 1, 1, 1}},
        {3, 10, {4, 3, 3}},
        {4, 10, {5, 4, 1}},
        {3, 1, {1}},
    };
    fixtures::CardImage::Options options;
    options.sectors = 1u << 16;
    options.storedModelId = FindCardModelByNumber(22)->storedId;
    options.normalSectors = 1600;
    options.eventSectors = 200;
    options.logSectors = 20;
    fixtures::CardImage card(dir_.file("rates.img"), options);
    std::vector<std::unique_ptr<fixtures::H264Clip>> clips;
    int first = 0;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        fixtures::RecordedAreaPlan plan;
        plan.frames = k.frames;
        plan.frameRate = k.rate;
        const int start = 60 * static_cast<int>(c + 1);
        plan.startSecond = start;
        plan.clockSecond = [start, rate = k.rate](int frame) { return start + frame / rate; };
        clips.push_back(std::make_unique<fixtures::H264Clip>(
            fixtures::RecorderH264Clip(fixtures::NumberedH264Clip(320, 240, k.frames, 8, first))));
        plan.clip = clips.back().get();
        plan.frameAudio = [first](int i) { return fixtures::FolderFrameSound(first + i); };
        card.AddRecordedArea(plan);
        first += k.frames;
    }
    card.Write();
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetNormalCount(), std::size(cases));
    const std::string out = dir_.file("rates");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.data = &data;
    input.reader = &reader;
    ASSERT_EQ(WriteAviBackup(input), kResultDone);
    const std::vector<std::string> movies = Entries(Entries(out).at(0));
    ASSERT_EQ(movies.size(), std::size(cases));
    const std::size_t block = fixtures::FolderFrameSound(0).size();
    first = 0;
    for (std::size_t c = 0; c < std::size(cases); ++c) {
        const Case& k = cases[c];
        SCOPED_TRACE("rate " + std::to_string(k.rate) + ", " + std::to_string(k.frames) + " frames");
        std::vector<int> framesPerChunk;
        Bytes sound;
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movies[c]).chunks) {
            if (chunk.id == "01wb") {
                EXPECT_EQ(chunk.data.size() % block, 0u);
                framesPerChunk.push_back(static_cast<int>(chunk.data.size() / block));
                sound.insert(sound.end(), chunk.data.begin(), chunk.data.end());
            }
        }
        EXPECT_EQ(framesPerChunk, k.framesPerChunk);
        Bytes want;
        for (int i = 0; i < k.frames; ++i) {
            const Bytes b = fixtures::FolderFrameSound(first + i);
            want.insert(want.end(), b.begin(), b.end());
        }
        EXPECT_TRUE(sound == want);
        // ffprobe reads all of the sound's bytes.
        const avicheck::ProbeResult bytes = avicheck::Ffprobe(
            "-v error -count_packets -select_streams a:0 -show_entries packet=size -of csv=p=0", movies[c]);
        EXPECT_EQ(bytes.err, "");
        std::size_t probed = 0;
        for (std::size_t at = 0; at < bytes.out.size();) {
            const std::size_t end = bytes.out.find('\n', at);
            probed += std::stoul(bytes.out.substr(at, end - at));
            at = end == std::string::npos ? bytes.out.size() : end + 1;
        }
        EXPECT_EQ(probed, want.size());
        first += k.frames;
    }
}

TEST_F(AviBackup, ALongRecordingSplitsIntoPartsThatEachPlay) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.hooks.aviLimits.bufferBytes = 1u << 20;
    input.hooks.aviLimits.flushBytes = 60000;
    input.hooks.aviLimits.splitBytes = 100000;
    ASSERT_EQ(WriteAviBackup(input), kResultDone);
    const std::string job = Entries(out).at(0);
    std::vector<std::string> parts;
    for (const std::string& file : Entries(job)) {
        if (fs::path(file).filename().string().rfind("20240517_090300_", 0) == 0) {
            parts.push_back(file);
        }
    }
    ASSERT_GE(parts.size(), 2u);
    const Movie movie = ReadMovie(parts);
    ASSERT_EQ(movie.pictures.size(), 24u);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(NumberOf(movie.pictures[static_cast<std::size_t>(k)]), 100 + k) << k;
    }
    EXPECT_EQ(movie.sound.size(), 24u * fixtures::FolderFrameSound(0).size());
}

TEST_F(AviBackup, RecordingsOfOneSecondKeepTheirOwnNames) {
    // On model 32 an event recording's name has no label: one that begins in the same second as a
    // continuous recording would take its name.
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(32)->storedId;
    options.eventStartSecond = 180;
    const fixtures::FolderCard card = fixtures::BuildFolderCard(dir_.file("card32.img"), options);
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(CString::FromUtf8(card.image->path()), 1, CRawCardData::kCardSource, &reader);
    ASSERT_EQ(data.LoadListsRaw(), 1);
    ASSERT_EQ(data.GetModel(), 32);
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    input.model = 32;
    input.data = &data;
    input.reader = &reader;
    ASSERT_EQ(WriteAviBackup(input), kResultDone);
    const std::string job = Entries(out).at(0);
    std::vector<std::string> names;
    for (const std::string& file : Entries(job)) {
        names.push_back(fs::path(file).filename().string());
    }
    // The event recording goes first and keeps the plain name.
    EXPECT_EQ(names, (std::vector<std::string>{"20240517_090100_001.avi", "20240517_090300(2)_001.avi",
                                               "20240517_090300_001.avi", "20240517_090500_001.avi"}));
    EXPECT_EQ(ReadMovie({job + "/20240517_090300_001.avi"}).pictures.size(), 10u);
    const Movie continued = ReadMovie({job + "/20240517_090300(2)_001.avi"});
    ASSERT_EQ(continued.pictures.size(), 24u);
    EXPECT_EQ(NumberOf(continued.pictures.front()), 100);
}

// A cancel keeps the movies of the recordings finished, with the run's marker (the folder is
// plainly incomplete), removes those of the recording being written and says so; the next run
// names the folder again.
TEST_F(AviBackup, ACancelKeepsTheFinishedRecordingsOnly) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    int frames = 0;
    // The event recording goes first (10 frames), then the first continuous one: cancel in it.
    input.hooks.beforeFrame = [&](DWORD) {
        if (++frames == 15) {
            PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
        }
    };
    std::vector<std::string> texts;
    {
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(WriteAviBackup(input), kResultCancelled);
        texts = prompts.Texts();
    }
    DrainQueue();
    const std::string job = Entries(out).at(0);
    std::vector<std::string> names;
    for (const std::string& file : Entries(job)) {
        names.push_back(fs::path(file).filename().string());
    }
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].rfind("20240517_090400[", 0), 0u) << names[0];
    EXPECT_EQ(names[1], kRunMarkerName);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "バックアップを途中で中止しました。\n" + backup_test::IncompleteNote(job));

    test_progress::ScriptedPresenter next;
    input.hooks.beforeFrame = {};
    EXPECT_EQ(WriteAviBackup(input), kResultDone);
    ASSERT_FALSE(next.Texts().empty());
    EXPECT_EQ(next.Texts()[0], backup_test::KilledRunMessage(false, false, job));
    EXPECT_EQ(Entries(job).size(), 2u);
}

// The messages of a failed AVI backup are the backup's, with its caption.
TEST_F(AviBackup, AFullDiskIsToldUnderTheBackupsCaption) {
    const std::string out = dir_.file("out");
    fs::create_directory(out);
    BackupJobInput input = AllOf(out);
    // The first recording's movie is whole; the disk fills up in the second's.
    std::string first;
    input.hooks.writeFault = [&](const std::string& path, std::uint64_t) {
        first = first.empty() ? path : first;
        return path == first ? 0 : ENOSPC;
    };
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(WriteAviBackup(input), kResultDiskFull);
    const std::string job = Entries(out).at(0);
    const std::vector<PromptRequest> requests = prompts.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].caption.ToUtf8(), "バックアップ");
    EXPECT_EQ(requests[0].text.ToUtf8(),
              "保存先の空き容量が不足しています。\n" + backup_test::IncompleteNote(job));
    EXPECT_EQ(Entries(job).size(), 2u);
    EXPECT_TRUE(fs::exists(job + "/" + kRunMarkerName));
}

// A run stopped or failed before it finished a movie leaves nothing, not even its folder.
TEST_F(AviBackup, ARunThatFinishesNothingLeavesNothing) {
    struct Case {
        const char* what;
        std::function<void(BackupJobInput&)> arrange;
        BYTE result;
    };
    const Case cases[] = {
        {"cancelled at the first frame",
         [](BackupJobInput& in) {
             in.hooks.beforeFrame = [](DWORD) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
             };
         },
         kResultCancelled},
        {"aborted in the first movie",
         [](BackupJobInput& in) {
             in.hooks.beforeFrame = [](DWORD frame) {
                 if (frame == 5) {
                     PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0);
                 }
             };
         },
         kResultAborted},
        {"a full disk at the first movie's header",
         [](BackupJobInput& in) {
             in.hooks.writeFault = [](const std::string&, std::uint64_t offset) {
                 return offset == 0 ? ENOSPC : 0;
             };
         },
         kResultDiskFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = dir_.file("out-" + std::to_string(&c - cases));
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        BackupJobInput input = AllOf(out);
        c.arrange(input);
        EXPECT_EQ(WriteAviBackup(input), c.result);
        DrainQueue();
        EXPECT_TRUE(Entries(out).empty()) << Entries(out).at(0);
    }
}

// The AVI backup killed at each of its writes, its recordings split into parts: no movie under
// its name is ever short or without its header (the whole run's movies, which ffprobe reads), and
// the next run removes what the killed one left and says so.
TEST_F(AviBackup, AKilledRunLeavesNoMovieShortUnderItsName) {
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = AllOf(out);
        input.hooks.aviLimits.bufferBytes = 1u << 20;
        input.hooks.aviLimits.flushBytes = 60000;
        input.hooks.aviLimits.splitBytes = 100000;
        input.hooks.writeFault = fault;
        return WriteAviBackup(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    const std::vector<std::string> movies = Entries(Entries(backup_test::WholeRunOf(root)).at(0));
    ASSERT_GT(movies.size(), card_.recordings.size()) << "a recording in parts";
    for (const std::string& movie : movies) {
        EXPECT_EQ(avicheck::Ffprobe("-v error", movie).err, "") << movie;
    }
    ASSERT_GE(kills.size(), 2 * movies.size()) << "the header of each part written apart";
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
}

// A cancel or abort that comes while the backup reads a frame's texts, and the frame's area has to
// be indexed first, ends the run there: nothing reads the frame again (its sound or its picture)
// before the run ends, and the stopped recording leaves no movie behind. The index workers are held
// so that the backup itself places the frames.
TEST_F(AviBackup, AStopSeenWhileAFramesTextsAreReadEndsTheRunThere) {
    for (const auto& [message, result] :
         {std::pair{kMsgCancelJob, kResultCancelled}, std::pair{kMsgAbortJob, kResultAborted}}) {
        SCOPED_TRACE(static_cast<int>(result));
        const std::string out = dir_.file("out" + std::to_string(result));
        fs::create_directory(out);
        BackupJobInput input = AllOf(out);
        bool armed = false;
        std::vector<long long> placed;
        input.hooks.beforeFrame = [&](DWORD frame) { armed = frame >= 1; };
        data_.HoldIndexWorkers(true);
        data_.SetCallerIndexHook([&, message = message](long long frame) {
            if (!armed) {
                return;
            }
            if (placed.empty()) {
                PostThreadMessage(GetCurrentThreadId(), message, 0, 0);
            }
            placed.push_back(frame);
        });
        test_progress::ScriptedPresenter prompts;
        const BYTE ended = WriteAviBackup(input);
        data_.HoldIndexWorkers(false);
        data_.SetCallerIndexHook({});
        DrainQueue();
        EXPECT_EQ(ended, result);
        ASSERT_EQ(placed.size(), 1u);
        // A cancel is told; an abort (the source went away) is not.
        EXPECT_EQ(prompts.Texts().size(), result == kResultCancelled ? 1u : 0u);
        for (const std::string& job : Entries(out)) {
            for (const std::string& file : Entries(job)) {
                if (fs::path(file).filename() == kRunMarkerName) {
                    continue; // the folder is incomplete
                }
                EXPECT_EQ(fs::path(file).extension(), ".avi") << file;
                // Only recordings finished before the stop keep their movies; each plays whole.
                EXPECT_FALSE(ReadMovie({file}).pictures.empty()) << file;
            }
        }
    }
}

TEST_F(AviBackup, CaptionsDrawTheDateAndTheEventOnTheFrame) {
    // The event recording's first frame with and without its captions.
    data_.SetEventEntryChecked(0, 1);
    const auto firstFrame = [&](const char* folder, bool captions) {
        const std::string out = dir_.file(folder);
        fs::create_directory(out);
        BackupJobInput input = AllOf(out);
        input.allMode = false;
        input.listFlags = kListSelectsEvent;
        input.captionDate = captions;
        input.captionEvent = captions;
        EXPECT_EQ(WriteAviBackup(input), kResultDone);
        const std::vector<std::string> files = Entries(Entries(out).at(0));
        EXPECT_EQ(files.size(), 1u);
        const avicheck::AviFile file = avicheck::ReadAvi(files.at(0));
        QImage picture;
        EXPECT_TRUE(picture.loadFromData(file.chunks.at(0).data.data(),
                                         static_cast<int>(file.chunks.at(0).data.size()), "JPG"));
        return picture;
    };
    const QImage plain = firstFrame("plain", false);
    const QImage captioned = firstFrame("captioned", true);
    ASSERT_EQ(plain.size(), captioned.size());
    // How many pixels of a box differ by more than the encoder's noise.
    const auto changed = [&](QRect box) {
        int count = 0;
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                count += std::abs(plain.pixelColor(x, y).lightness() -
                                  captioned.pixelColor(x, y).lightness()) > 40;
            }
        }
        return count;
    };
    const int h = plain.height();
    EXPECT_GT(changed(QRect(5, h - 25, 200, 21)), 200) << "the date at the bottom left";
    EXPECT_GT(changed(QRect(5, 5, 100, 16)), 100) << "the event at the top left";
    EXPECT_EQ(changed(QRect(plain.width() / 2, h / 3, 200, 100)), 0) << "the middle of the picture";
    if (const char* folder = std::getenv("CORVANE_SCREENSHOT_DIR"); folder != nullptr && *folder != '\0') {
        captioned.save(QString::fromUtf8(folder) + "/avi_backup_captions.png", "PNG");
    }
}

// A data set whose recordings the job closed holds no reader: it may go after the reader it read
// through (here the reader is declared last, so it goes first), and the movies show each
// recording's own frames. A closed decoder that kept the reader would clear its cache again as the
// data set goes, writing into the gone reader's freed memory.
struct ReaderGoesFirstCase {
    const char* what;
    bool twoCards; // a folder of two model-45 cards' backup images, else one model-45 card
    // The two cards formatted alike, with events their trigger holds open (two_cards.h): only the
    // image tells one card's recording from the other's.
    bool alikeTriggered = false;
    const char* name = "";
};

class AviBackupReaderGoesFirst : public ::testing::TestWithParam<ReaderGoesFirstCase> {
protected:
    AviBackupReaderGoesFirst() { test_progress::EnsureQtApplication(); }
    void TearDown() override { DrainQueue(); }
};

TEST_P(AviBackupReaderGoesFirst, TheDataSetGoesAfterItsReaderAndTheMoviesShowTheirFrames) {
    const ReaderGoesFirstCase& c = GetParam();
    fixtures::TempDir dir;
    std::string source;
    std::unique_ptr<fixtures::CardImage> card;
    std::multiset<int> expected; // the first picture number of every recording
    if (c.twoCards) {
        const fixtures::TwoCards two =
            fixtures::BuildTwoCards(dir.path(), c.alikeTriggered, 5, c.alikeTriggered);
        source = dir.file("images");
        fixtures::WriteTwoCardsImages(two, source, {"a.bak", "b.bak"});
        for (const auto& firsts : two.firstPictures) {
            expected.insert(firsts.begin(), firsts.end());
        }
    } else {
        fixtures::CardImage::Options options;
        options.sectors = 1u << 17;
        options.storedModelId = FindCardModelByNumber(45)->storedId;
        options.normalSectors = 1600;
        options.eventSectors = 800;
        options.logSectors = 64;
        card = std::make_unique<fixtures::CardImage>(dir.file("card.img"), options);
        static const fixtures::H264Clip clip =
            fixtures::RecorderH264Clip(fixtures::NumberedH264Clip(320, 240, 4, 8, 40));
        fixtures::RecordedAreaPlan plan;
        plan.frames = 4;
        plan.clip = &clip;
        card->AddRecordedArea(plan);
        card->Write();
        source = card->path();
        expected.insert(40);
    }
    const std::string out = dir.file("out");
    fs::create_directory(out);
    {
        CPlayData data;
        CCardReader reader;
        ASSERT_EQ(backup_test::LoadSource(data, reader, source), 1) << c.what;
        BackupJobInput input = backup_test::EverythingOf(data, reader, out);
        input.model = data.GetModel();
        test_progress::ScriptedPresenter prompts;
        ASSERT_EQ(WriteAviBackup(input), kResultDone) << c.what;
        EXPECT_TRUE(prompts.Texts().empty()) << c.what << ": " << prompts.Texts().front();
    }
    std::multiset<int> firsts;
    for (const std::string& movie : Entries(Entries(out).at(0))) {
        const avicheck::StreamsProbe probe = avicheck::ProbeStreams(movie, "codec_name", "codec_name");
        EXPECT_EQ(probe.err, "") << c.what << ": " << movie;
        EXPECT_EQ(probe.video, "codec_name=mjpeg\n") << c.what << ": " << movie;
        std::vector<int> numbers;
        for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
            if (chunk.id == "00dc") {
                numbers.push_back(NumberOf(chunk.data));
            }
        }
        ASSERT_EQ(numbers.size(), 4u) << c.what << ": " << movie;
        for (std::size_t f = 0; f < numbers.size(); ++f) {
            EXPECT_EQ(numbers[f], numbers[0] + static_cast<int>(f)) << c.what << ": " << movie;
        }
        firsts.insert(numbers[0]);
    }
    EXPECT_EQ(firsts, expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AviBackupReaderGoesFirst,
    ::testing::Values(ReaderGoesFirstCase{"one card", false, false, "OneCard"},
                      ReaderGoesFirstCase{"two cards' images", true, false, "TwoCardsImages"},
                      ReaderGoesFirstCase{"two alike cards' images with triggered events", true, true,
                                          "TwoAlikeCardsImages"}),
    [](const ::testing::TestParamInfo<ReaderGoesFirstCase>& info) { return std::string(info.param.name); });

} // namespace
