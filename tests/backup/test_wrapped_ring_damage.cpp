// Backups of a card whose continuous ring the recorder wrapped in the middle of a recording (its
// first frames end a few sectors before the ring's end, the rest goes on at the ring's start), with
// two sectors the drive cannot read inside the recording's run at the ring's start, or the last
// frame's tail before the ring's end, failing from before the open or only after it: the
// folder-layout, image and AVI backups of the card finish, keep every frame that reads and name the
// recording the damage touched; the card's images open with every recording and back up again,
// into images and into the folder layout, without a word of loss (their zeros read as any sector).
// Longer stretches there, and on the start header of the recording over the end, cost the backups
// only the frames they hold.
#include "backup/backup_job.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "playback/play_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/export_frames.h"
#include "tests/backup/folder_sets.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/ring_end_places.h"
#include "tests/fixtures/temp_dir.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using fixtures::Bytes;
using fixtures::CardImage;
using fixtures::RecordedAreaPlace;
using fixtures::RecordedAreaPlan;

// Whether a set's frames are the card's frames as the movie export reads them, in order, with the
// frames at skipped left out: a set keeps each frame's data after the 16 bytes its frame header
// takes the place of.
bool SameFramesBut(const std::vector<Bytes>& kept, const std::vector<Bytes>& card,
                   const std::vector<int>& skipped) {
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < card.size(); ++i) {
        if (std::find(skipped.begin(), skipped.end(), static_cast<int>(i)) == skipped.end()) {
            expected.push_back(card[i]);
        }
    }
    return kept.size() == expected.size() &&
           std::equal(kept.begin(), kept.end(), expected.begin(), [](const Bytes& set, const Bytes& read) {
               return !set.empty() && read.size() >= 16 + set.size() &&
                      std::equal(set.begin(), set.end(), read.begin() + 16);
           });
}

struct WrapDamageCase {
    const char* name;
    int model;
    bool atRingStart; // else the last frame's tail before the ring's end
    bool beforeOpen;  // else the sectors fail only after the load
};

class WrappedRingBackups : public ::testing::Test {
protected:
    void TearDown() override { backup_test::DrainQueue(); }

    static BYTE Load(CPlayData& data, CCardReader& reader, const std::string& path) {
        data.SetRawSourceInfo(CString::FromUtf8(path), 1, CRawCardData::kCardSource, &reader);
        return data.LoadListsRaw();
    }

    // A backup of everything the source lists into a new folder: the run's result, its messages and
    // its one job folder.
    struct Run {
        BYTE result = 0;
        std::vector<std::string> texts;
        std::string job;
    };
    Run BackupOf(CPlayData& data, CCardReader& reader, const std::string& name,
                 BYTE (*write)(const BackupJobInput&)) {
        const std::string out = dir_.file(name);
        fs::create_directory(out);
        test_progress::ScriptedPresenter prompts;
        Run run;
        run.result = write(backup_test::EverythingOf(data, reader, out));
        run.texts = prompts.Texts();
        const std::vector<std::string> jobs = backup_test::Entries(out);
        EXPECT_EQ(jobs.size(), 1u) << name;
        run.job = jobs.empty() ? std::string() : jobs[0];
        return run;
    }

    fixtures::TempDir dir_;
};

class WrappedRingDamage : public WrappedRingBackups, public ::testing::WithParamInterface<WrapDamageCase> {};

TEST_P(WrappedRingDamage, EveryBackupFinishesKeepsWhatReadsAndNamesTheLoss) {
    const WrapDamageCase& c = GetParam();
    const std::string path = dir_.file("card.img");
    const fixtures::WrappedModelCard made = fixtures::MakeWrappedModelCard(path, c.model);
    const CardImage& card = *made.card;
    const RecordedAreaPlace& overEnd = made.overEnd;
    // The recording over the ring's end: frames 0 to 2 before it, 3 to 9 at the ring's start.
    ASSERT_EQ(overEnd.frames[3].head, card.NormalStart());
    // Two sectors: the ring's first (frame 3's head and the first sector of its picture), or frame
    // 2's last sector of sound and its tail.
    const std::uint32_t first = c.atRingStart ? card.NormalStart() : overEnd.frames[2].tail - 1;
    // Frame 3 goes without its head and picture; frame 2 keeps its picture and head, its sound
    // zero where it fails.
    const std::vector<int> lostFrames = c.atRingStart ? std::vector<int>{3} : std::vector<int>{};

    // What the intact card lists and gives.
    std::vector<std::vector<Bytes>> intactFrames;
    std::size_t wrapped = 0;
    std::string overEndTime;
    {
        CCardReader reader;
        CPlayData data;
        ASSERT_EQ(Load(data, reader, path), 1);
        for (WORD i = 0; i < data.GetNormalCount(); ++i) {
            intactFrames.push_back(backup_test::ExportFramesOf(data.GetNormalRecording(i), reader));
            if (data.GetNormalRecording(i).GetAreas()[0].RunsOverRingEnd()) {
                wrapped = i;
                overEndTime = data.GetNormalRecording(i).GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
            }
        }
        ASSERT_EQ(intactFrames.size(), 17u);
        ASSERT_EQ(intactFrames[wrapped].size(), 10u);
        data.CloseRecording();
    }

    std::optional<fixtures::FailingSectors> failing;
    if (c.beforeOpen) {
        failing.emplace(path, first, first + 1, EIO);
    }
    CCardReader reader;
    CPlayData data;
    ASSERT_EQ(Load(data, reader, path), 1);
    ASSERT_EQ(data.GetNormalCount(), intactFrames.size());
    if (!c.beforeOpen) {
        failing.emplace(path, first, first + 1, EIO);
    }
    // Failed reads of each backup of the card: the two sectors, each met by the walks and reads of
    // the run, a few times at most.
    constexpr int kFewFailedReads = 4;
    int failedBefore = failing->FailedReads();
    const auto failedReadsOfRun = [&] {
        const int reads = failing->FailedReads() - failedBefore;
        failedBefore = failing->FailedReads();
        return reads;
    };

    // The folder layout: every recording, each with its frames but the one the damage took, and
    // the message names that recording with what it lost.
    const Run folder = BackupOf(data, reader, "folder", WriteCardFolderBackup);
    EXPECT_LE(failedReadsOfRun(), kFewFailedReads);
    EXPECT_EQ(folder.result, kResultDone);
    const std::string lossText =
        c.atRingStart ? "読み込めなかったフレームを除いてバックアップしました。\n常時録画 " + overEndTime +
                            "（除いたフレーム：1フレーム、0.1秒未満）"
                      : "読み込めなかった音声や履歴を0で埋めてバックアップしました。\n常時録画 " +
                            overEndTime + "（音声を0で埋めたフレーム：1フレーム）";
    EXPECT_EQ(folder.texts, std::vector<std::string>{
                                "バックアップ元から読み込めなかった部分があります。次の記録は" + lossText});
    std::vector<std::vector<Bytes>> tree;
    for (const backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(folder.job)) {
        if (r.kind == "normal") {
            tree.push_back(r.frames);
        }
    }
    ASSERT_EQ(tree.size(), intactFrames.size());
    for (std::size_t i = 0; i < tree.size(); ++i) {
        EXPECT_TRUE(SameFramesBut(tree[i], intactFrames[i], i == wrapped ? lostFrames : std::vector<int>{}))
            << "recording " << i << ": " << tree[i].size() << " frames of " << intactFrames[i].size();
    }

    // The image backup fills the two sectors with zeros and names the recording.
    const Run images = BackupOf(data, reader, "images", WriteImageBackup);
    EXPECT_LE(failedReadsOfRun(), kFewFailedReads);
    EXPECT_EQ(images.result, kResultDone);
    ASSERT_EQ(images.texts.size(), 1u);
    EXPECT_NE(images.texts[0].find("\n常時録画 " + overEndTime + "（0で埋めた部分：1.0KB"), std::string::npos)
        << images.texts[0];
    EXPECT_EQ(std::count(images.texts[0].begin(), images.texts[0].end(), '\n'), 1) << images.texts[0];

    // The AVI backup finishes too.
    const Run avi = BackupOf(data, reader, "avi", WriteAviBackup);
    EXPECT_LE(failedReadsOfRun(), kFewFailedReads);
    EXPECT_EQ(avi.result, kResultDone);
    for (const std::string& text : avi.texts) {
        EXPECT_EQ(text.find("削除しました"), std::string::npos) << text;
    }
    failing.reset();
    data.CloseRecording();

    // The card's images open with every recording, and back up again without a word.
    CCardReader imagesReader;
    CPlayData fromImages;
    ASSERT_EQ(backup_test::LoadSource(fromImages, imagesReader, images.job), 1);
    ASSERT_EQ(fromImages.GetNormalCount(), intactFrames.size());
    const Run again = BackupOf(fromImages, imagesReader, "again", WriteImageBackup);
    EXPECT_EQ(again.result, kResultDone);
    EXPECT_EQ(again.texts, std::vector<std::string>{});
    const Run imagesFolder = BackupOf(fromImages, imagesReader, "images-folder", WriteImageFolderBackup);
    EXPECT_EQ(imagesFolder.result, kResultDone);
    std::size_t kept = 0;
    for (const backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(imagesFolder.job)) {
        kept += r.kind == "normal" ? 1 : 0;
    }
    EXPECT_EQ(kept, intactFrames.size());
    CCardReader againReader;
    CPlayData fromAgain;
    ASSERT_EQ(backup_test::LoadSource(fromAgain, againReader, again.job), 1);
    EXPECT_EQ(fromAgain.GetNormalCount(), intactFrames.size());
}

const WrapDamageCase kWrapDamageCases[] = {
    {"Vt26RingStartBeforeOpen", 26, true, true},  {"Vt26RingStartAfterLoad", 26, true, false},
    {"Vt26RingEndBeforeOpen", 26, false, true},   {"Vt26RingEndAfterLoad", 26, false, false},
    {"Vt59RingStartBeforeOpen", 59, true, true},  {"Vt59RingStartAfterLoad", 59, true, false},
    {"Vt59RingEndBeforeOpen", 59, false, true},   {"Vt59RingEndAfterLoad", 59, false, false},
    {"Wlm34RingStartBeforeOpen", 34, true, true}, {"Wlm34RingStartAfterLoad", 34, true, false},
    {"Wlm34RingEndBeforeOpen", 34, false, true},  {"Wlm34RingEndAfterLoad", 34, false, false},
};

INSTANTIATE_TEST_SUITE_P(Cases, WrappedRingDamage, ::testing::ValuesIn(kWrapDamageCases),
                         [](const ::testing::TestParamInfo<WrapDamageCase>& info) {
                             return info.param.name;
                         });

// Stretches of 1 to 64 sectors the drive cannot read from before the open, at the ring's end, at its
// start and from the start header of the recording over the end on: every backup of the card
// finishes, keeps each recording the damage does not touch as the intact card gives it and, of the
// recording over the end, every frame whose sectors all read, and names only the ones it touches;
// the images open again with every recording, the untouched ones as the card gives them.
TEST_F(WrappedRingBackups, BadStretchesWhereTheRingWrapsCostOnlyWhatTheyHold) {
    const struct {
        const char* what;
        int model;
    } models[] = {{"VT-59", 59}, {"VT-26", 26}, {"WLM-34", 34}};
    int run = 0;
    for (const auto& model : models) {
        const std::string path = dir_.file(std::string(model.what) + ".img");
        const fixtures::WrappedModelCard made = fixtures::MakeWrappedModelCard(path, model.model);
        const CardImage& card = *made.card;
        const std::uint32_t ringStart = card.NormalStart();
        const std::uint32_t ringEnd = card.NormalEnd();
        // count sectors from at, in ring order.
        const auto stretch = [&](std::uint32_t at, std::uint32_t count) {
            std::vector<std::uint32_t> sectors;
            for (std::uint32_t i = 0; i < count; ++i) {
                sectors.push_back(at + i <= ringEnd ? at + i : ringStart + (at + i - ringEnd - 1));
            }
            return sectors;
        };
        std::vector<std::vector<Bytes>> intactFrames;
        std::size_t wrapped = 0;
        // Each recording's name in the messages and its runs [first, last] (over the ring's end
        // where last < first).
        std::vector<std::string> names;
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> runs;
        {
            CCardReader reader;
            CPlayData data;
            ASSERT_EQ(Load(data, reader, path), 1);
            for (WORD i = 0; i < data.GetNormalCount(); ++i) {
                const CQLRecList& recording = data.GetNormalRecording(i);
                intactFrames.push_back(backup_test::ExportFramesOf(recording, reader));
                wrapped = recording.GetAreas()[0].RunsOverRingEnd() ? i : wrapped;
                names.push_back("\n常時録画 " +
                                recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8());
                runs.emplace_back();
                for (const CQLAreaDat& area : recording.GetAreas()) {
                    runs.back().emplace_back(area.GetFirstSector(), area.GetLastSector());
                }
            }
            ASSERT_EQ(intactFrames.size(), 17u);
            ASSERT_EQ(intactFrames[wrapped].size(), made.overEnd.frames.size());
            data.CloseRecording();
        }
        // Failed reads of each backup run: the image backup reads a stretch the drive cannot read
        // a sector at a time (it keeps every sector that reads), the others pass it in fewer.
        const struct {
            std::string what;
            std::vector<std::uint32_t> sectors;
            int mostFailedReads;
        } cases[] = {
            {"nothing", {}, 0},
            {"the ring's last sector", stretch(ringEnd, 1), 3},
            {"the ring's last 16 sectors", stretch(ringEnd - 15, 16), 19},
            {"the ring's last 32 sectors", stretch(ringEnd - 31, 32), 38},
            {"the ring's last 64 sectors", stretch(ringEnd - 63, 64), 38},
            {"the ring's first sector", stretch(ringStart, 1), 3},
            {"the ring's first 16 sectors", stretch(ringStart, 16), 19},
            {"the ring's first 32 sectors", stretch(ringStart, 32), 35},
            {"the ring's first 64 sectors", stretch(ringStart, 64), 70},
            {"the start header of the recording over the end", stretch(made.overEnd.firstSector, 1), 3},
            {"2 sectors from that start header", stretch(made.overEnd.firstSector, 2), 5},
            {"16 sectors from that start header", stretch(made.overEnd.firstSector, 16), 23},
            {"32 sectors from that start header", stretch(made.overEnd.firstSector, 32), 39},
            {"64 sectors from that start header", stretch(made.overEnd.firstSector, 64), 41},
        };
        // What the AVI backup of the intact card says: the first case.
        std::vector<std::string> intactAvi;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(model.what) + ", " + c.what);
            const auto damaged = [&](std::uint32_t first, std::uint32_t last) {
                return std::any_of(c.sectors.begin(), c.sectors.end(), [&](std::uint32_t s) {
                    return first <= last ? s >= first && s <= last : s >= first || s <= last;
                });
            };
            // The recordings a sector of the stretch lies in.
            std::vector<bool> touched(runs.size(), false);
            for (std::size_t i = 0; i < runs.size(); ++i) {
                for (const auto& [first, last] : runs[i]) {
                    touched[i] = touched[i] || damaged(first, last);
                }
            }
            const auto touchedCount =
                static_cast<std::size_t>(std::count(touched.begin(), touched.end(), true));
            // The frames of the recording over the end whose sectors all read.
            std::vector<int> whole;
            for (std::size_t k = 0; k < made.overEnd.frames.size(); ++k) {
                if (!damaged(made.overEnd.frames[k].head, made.overEnd.frames[k].tail)) {
                    whole.push_back(static_cast<int>(k));
                }
            }
            std::vector<fixtures::FailingSectors::FileBytes> spans;
            for (const std::uint32_t s : c.sectors) {
                spans.push_back({path, std::uint64_t{s} * 512, std::uint64_t{s} * 512 + 511});
            }
            fixtures::FailingSectors failing(spans, EIO);
            CCardReader reader;
            CPlayData data;
            ASSERT_EQ(Load(data, reader, path), 1);
            ASSERT_EQ(data.GetNormalCount(), intactFrames.size());
            // Every message names only recordings the stretch touches, each once: how many.
            const auto namesOnlyTouched = [&](const std::string& text) {
                std::size_t lines = 0;
                std::vector<bool> named(names.size(), false);
                for (std::size_t at = text.find("\n常時録画 "); at != std::string::npos;
                     at = text.find("\n常時録画 ", at + 1)) {
                    ++lines;
                    bool known = false;
                    for (std::size_t i = 0; i < names.size(); ++i) {
                        if (touched[i] && text.compare(at, names[i].size(), names[i]) == 0) {
                            EXPECT_FALSE(named[i]) << text;
                            named[i] = true;
                            known = true;
                        }
                    }
                    EXPECT_TRUE(known) << text;
                }
                return lines;
            };
            const std::string name = std::to_string(run++);
            int failedBefore = failing.FailedReads();
            const Run folder = BackupOf(data, reader, "folder" + name, WriteCardFolderBackup);
            EXPECT_LE(failing.FailedReads() - failedBefore, c.mostFailedReads);
            EXPECT_EQ(folder.result, kResultDone);
            for (const std::string& text : folder.texts) {
                EXPECT_LE(namesOnlyTouched(text), touchedCount);
            }
            std::vector<std::vector<Bytes>> tree;
            for (const backup_test::TreeRecording& r : backup_test::TreeRecordingsOf(folder.job)) {
                if (r.kind == "normal") {
                    tree.push_back(r.frames);
                }
            }
            ASSERT_EQ(tree.size(), intactFrames.size());
            for (std::size_t i = 0; i < tree.size(); ++i) {
                if (!touched[i]) {
                    EXPECT_TRUE(SameFramesBut(tree[i], intactFrames[i], {})) << "recording " << i;
                    continue;
                }
                // Each kept frame is one of the card's, in order, and every frame that reads is kept.
                std::size_t k = 0;
                std::vector<int> kept;
                for (const Bytes& frame : tree[i]) {
                    while (k < intactFrames[i].size() &&
                           !(intactFrames[i][k].size() >= 16 + frame.size() &&
                             std::equal(frame.begin(), frame.end(), intactFrames[i][k].begin() + 16))) {
                        ++k;
                    }
                    ASSERT_LT(k, intactFrames[i].size()) << "a frame that is not the card's";
                    kept.push_back(static_cast<int>(k++));
                }
                for (const int w : i == wrapped ? whole : std::vector<int>{}) {
                    EXPECT_NE(std::find(kept.begin(), kept.end(), w), kept.end())
                        << "frame " << w << " reads";
                }
                // Named where the folder lacks a frame, also where the recording over the end lost
                // its end header with its frames at the ring's start and nothing that reads tells
                // how many frames it had.
                if (kept.size() != intactFrames[i].size()) {
                    ASSERT_EQ(folder.texts.size(), 1u);
                    EXPECT_NE(folder.texts[0].find(names[i]), std::string::npos) << folder.texts[0];
                }
            }

            failedBefore = failing.FailedReads();
            const Run images = BackupOf(data, reader, "images" + name, WriteImageBackup);
            EXPECT_LE(failing.FailedReads() - failedBefore, c.mostFailedReads);
            EXPECT_EQ(images.result, kResultDone);
            ASSERT_EQ(images.texts.size(), c.sectors.empty() ? 0u : 1u);
            if (!c.sectors.empty()) {
                EXPECT_EQ(namesOnlyTouched(images.texts[0]), touchedCount);
            }
            // The images open with every recording, each the damage does not touch as the card
            // gives it.
            {
                CCardReader imagesReader;
                CPlayData fromImages;
                ASSERT_EQ(backup_test::LoadSource(fromImages, imagesReader, images.job), 1);
                ASSERT_EQ(fromImages.GetNormalCount(), intactFrames.size());
                for (WORD i = 0; i < fromImages.GetNormalCount(); ++i) {
                    if (!touched[i]) {
                        EXPECT_EQ(backup_test::ExportFramesOf(fromImages.GetNormalRecording(i), imagesReader),
                                  intactFrames[i])
                            << "recording " << i << " of the images";
                    }
                }
                fromImages.CloseRecording();
            }

            failedBefore = failing.FailedReads();
            const Run avi = BackupOf(data, reader, "avi" + name, WriteAviBackup);
            EXPECT_LE(failing.FailedReads() - failedBefore, c.mostFailedReads);
            EXPECT_EQ(avi.result, kResultDone) << ::testing::PrintToString(avi.texts);
            if (c.sectors.empty()) {
                EXPECT_EQ(folder.texts, std::vector<std::string>{});
                intactAvi = avi.texts;
            }
            // The movies name the recordings the stretch touches, with each kind of loss, and no
            // other that the intact card's movies do not.
            for (const std::string& text : avi.texts) {
                EXPECT_EQ(text.find("削除しました"), std::string::npos) << text;
                for (std::size_t at = text.find("\n常時録画 "); at != std::string::npos;
                     at = text.find("\n常時録画 ", at + 1)) {
                    const std::string line = text.substr(at, text.find('\n', at + 1) - at);
                    const bool intactNames =
                        std::any_of(intactAvi.begin(), intactAvi.end(), [&](const std::string& t) {
                            return t.find(line + "\n") != std::string::npos ||
                                   (t.size() >= line.size() &&
                                    t.compare(t.size() - line.size(), line.size(), line) == 0);
                        });
                    bool touchedName = false;
                    for (std::size_t i = 0; i < names.size(); ++i) {
                        touchedName = touchedName || (touched[i] && line.rfind(names[i], 0) == 0);
                    }
                    EXPECT_TRUE(touchedName || intactNames) << text;
                }
            }
            data.CloseRecording();
            backup_test::DrainQueue();
        }
    }
}

} // namespace
