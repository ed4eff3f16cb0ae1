// The backup of a file-layout folder: the copy list of its loaded lists (each file once, the
// selected first, audio found under either name), the copy itself (listed files and config ".ini"
// files arrive with their modification times, nothing else), and runs that fail or are stopped,
// which leave nothing of their own.
#include "app/progress/com_prog_dlg.h"
#include "backup/backup_dlg.h"
#include "backup/backup_job.h"
#include "backup/file_copy_list.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/app_messages.h"
#include "platform/core/message_queue.h"
#include "platform/core/paths.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/temp_dir.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using backup_test::DrainQueue;

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
    return fixtures::ReadFileText(path);
}

// Every file under a folder, relative, with '/' separators.
std::set<std::string> FilesUnder(const std::string& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) {
        return out;
    }
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            out.insert(fs::relative(entry.path(), root).generic_string());
        }
    }
    return out;
}

// A folder of two recordings whose sound files carry the next second in their names.
void BuildLaterSoundFolder(const std::string& root) {
    fs::create_directories(root);
    fixtures::FileCardFolder folder(root);
    folder.MakeFolders();
    folder.WriteSetIni(13);
    for (const int second : {0, 60}) {
        fixtures::RecordingPlan plan;
        plan.sequence = static_cast<std::uint32_t>(second / 60 + 1);
        plan.start = CTime(2015, 1, 2, 12, 0, second);
        plan.frames = 15;
        plan.width = 64;
        plan.height = 48;
        plan.audioNameOffset = 1;
        folder.AddRecording(plan);
    }
}

class FileFamilyCopy : public ::testing::Test {
protected:
    void SetUp() override {
        source_ = dir_.file("card");
        fs::create_directories(source_);
        fixtures::FileCardFolder folder(source_);
        folder.MakeFolders();
        folder.WriteSetIni(13);
        fixtures::AddTwoRecordingsTwoEventsAndALog(folder);
        WriteText(source_ + "/config/sdid.ini", "sdid=SD-77");
        WriteText(source_ + "/config/notes.txt", "not a settings file");
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(source_)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
        ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
        ASSERT_EQ(data_.GetNormalCount(), 2);
        ASSERT_EQ(data_.GetEventCount(), 2);
        ASSERT_EQ(data_.GetLogCount(), 1);
        out_ = dir_.file("out");
        fs::create_directories(out_);
    }
    void TearDown() override { DrainQueue(); }

    BackupJobInput Input(const CFileCopyList& list, bool all) {
        BackupJobInput input;
        input.destination = CString::FromUtf8(out_);
        input.family = 0x20;
        input.data = &data_;
        input.allMode = all;
        input.sourcePaths = list.sourcePaths;
        input.destinationPaths = list.destinationPaths;
        input.selectedFiles = list.selectedCount;
        input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
        return input;
    }

    std::string JobFolder() const { return out_ + "/20260304_050607"; }

    fixtures::TempDir dir_;
    std::string source_;
    std::string out_;
    CPlayData data_;
    CCardReader reader_;
};

TEST_F(FileFamilyCopy, TheListHoldsEveryFileOnceWithTheSelectedFirst) {
    data_.SetNormalEntryFlags(1, 1);
    data_.SetEventEntryChecked(0, 1);
    CFileCopyList list;
    list.Build(data_);
    ASSERT_EQ(list.sourcePaths.size(), list.destinationPaths.size());
    // Video index and data and both audio files of each of four recordings, and the log.
    EXPECT_EQ(list.sourcePaths.size(), 4u * 4u + 1u);
    EXPECT_EQ(list.selectedCount, 8u);
    std::set<std::string> unique;
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < list.sourcePaths.size(); ++i) {
        const std::string source = list.sourcePaths[i].ToUtf8();
        EXPECT_TRUE(unique.insert(source).second) << source;
        total += fs::file_size(source);
        const std::string target = list.destinationPaths[i].ToUtf8();
        EXPECT_EQ(fs::path(source).filename().string(), target.substr(target.rfind('\\') + 1));
        const bool selected = i < list.selectedCount;
        const bool selectedSource = source.find("12.10.00") != std::string::npos ||
                                    source.find("12.00.30") != std::string::npos ||
                                    source.find("12.00.31") != std::string::npos;
        EXPECT_EQ(selected, selectedSource) << source;
    }
    EXPECT_EQ(list.wholeTotal, total);
    for (const char* folder :
         {"\\ch1\\normal\\", "\\ch1\\event\\", "\\audio\\normal\\", "\\audio\\event\\", "\\log\\"}) {
        EXPECT_TRUE(std::any_of(list.destinationPaths.begin(), list.destinationPaths.end(),
                                [&](const CString& d) { return d.ToUtf8().rfind(folder, 0) == 0; }))
            << folder;
    }
}

TEST_F(FileFamilyCopy, CopiesTheListedFilesAndTheSettingsWithTheirTimes) {
    CFileCopyList list;
    list.Build(data_);
    test_progress::ScriptedPresenter prompts;
    ASSERT_EQ(CopyFileFamily(Input(list, true)), kResultDone);
    EXPECT_TRUE(prompts.Texts().empty());
    std::set<std::string> expected = {"config/set.ini", "config/sdid.ini"};
    for (std::size_t i = 0; i < list.sourcePaths.size(); ++i) {
        std::string target = list.destinationPaths[i].ToUtf8().substr(1);
        std::replace(target.begin(), target.end(), '\\', '/');
        expected.insert(target);
        const std::string copy = JobFolder() + "/" + target;
        const std::string source = list.sourcePaths[i].ToUtf8();
        EXPECT_EQ(ReadText(copy), ReadText(source)) << target;
        EXPECT_EQ(fs::last_write_time(copy), fs::last_write_time(source)) << target;
    }
    EXPECT_EQ(FilesUnder(JobFolder()), expected);
    EXPECT_EQ(ReadText(JobFolder() + "/config/sdid.ini"), "sdid=SD-77");

    // The copy opens as the same source.
    CPlayData copy;
    CSourceInfo info;
    ASSERT_EQ(info.ClassifySource(CString::FromUtf8(JobFolder())), 1);
    CCardReader reader;
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(copy, info, reader);
    ASSERT_EQ(copy.RunJob(setup.jobType, setup.family), 1);
    ASSERT_EQ(copy.GetNormalCount(), data_.GetNormalCount());
    ASSERT_EQ(copy.GetEventCount(), data_.GetEventCount());
    ASSERT_EQ(copy.GetLogCount(), data_.GetLogCount());
    for (WORD i = 0; i < copy.GetNormalCount(); ++i) {
        EXPECT_EQ(copy.GetNormalEntryCaption(i), data_.GetNormalEntryCaption(i));
    }
    for (WORD i = 0; i < copy.GetEventCount(); ++i) {
        EXPECT_EQ(copy.GetEventEntryCaption(i), data_.GetEventEntryCaption(i));
    }
    EXPECT_EQ(copy.GetLogEntryCaption(0), data_.GetLogEntryCaption(0));
}

TEST_F(FileFamilyCopy, NothingSelectedStillCopiesTheSettings) {
    CFileCopyList list;
    list.Build(data_);
    ASSERT_EQ(CopyFileFamily(Input(list, false)), kResultDone);
    EXPECT_EQ(FilesUnder(JobFolder()), (std::set<std::string>{"config/set.ini", "config/sdid.ini"}));
}

// The copy killed at each of its writes: no file under its name is ever short, a folder cut
// short opens as its recorder's (the settings go first), and the next run removes what the
// killed one left and says so.
TEST_F(FileFamilyCopy, AKilledCopyLeavesNoFileShortUnderItsName) {
    CFileCopyList list;
    list.Build(data_);
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = Input(list, true);
        input.destination = CString::FromUtf8(out);
        input.hooks.writeFault = fault;
        return CopyFileFamily(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    // A piece and a flush of each copy.
    ASSERT_EQ(kills.size(), 2 * (list.sourcePaths.size() + 2));
    int opened = 0;
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        const std::string job = killed.destination + "/20260304_050607";
        if (!FindFiles(job + "/ch1/normal", "*.vdd").empty()) {
            CPlayData copy;
            CCardReader reader;
            ASSERT_EQ(backup_test::LoadSource(copy, reader, job), 1) << job;
            EXPECT_EQ(copy.GetModel(), data_.GetModel()) << job;
            ++opened;
        }
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
    EXPECT_GT(opened, 0);
}

// Killed at any write, a copy of recordings whose sound files carry the next second leaves, once
// the next run has cleaned up, each kept recording with its sound: the files of a set share the
// recorded piece's number, not the whole name.
TEST_F(FileFamilyCopy, AKilledCopyOfSoundNamedASecondLaterKeepsWholeSets) {
    const std::string later = dir_.file("later-sound");
    BuildLaterSoundFolder(later);
    CPlayData data;
    CCardReader reader;
    ASSERT_EQ(backup_test::LoadSource(data, reader, later), 1);
    CFileCopyList list;
    list.Build(data);
    const backup_test::BackupRun run = [&](const std::string& out, const BackupWriteFault& fault) {
        BackupJobInput input = Input(list, true);
        input.data = &data;
        input.destination = CString::FromUtf8(out);
        input.hooks.writeFault = fault;
        return CopyFileFamily(input);
    };
    const std::string root = dir_.file("kills");
    const std::vector<backup_test::KilledAt> kills = backup_test::KillAtEveryWrite(root, run);
    ASSERT_EQ(kills.size(), 2 * (list.sourcePaths.size() + 1));
    for (const backup_test::KilledAt& killed : kills) {
        backup_test::ExpectNothingShortUnderItsName(killed, backup_test::WholeRunOf(root));
        backup_test::ExpectTheNextRunCleansUp(killed, backup_test::WholeRunOf(root), run);
    }
}

// A stopped or failed copy keeps the copies it named of whole recordings and logs, with its marker
// (the folder is plainly incomplete), or when it finished no recording or log leaves the
// destination as it was; its message says which.
struct CopyStop {
    const char* name;
    std::function<void(BackupJobInput&)> arrange;
    BYTE result;
    const char* message; // what ended the run, as the one message begins; null: none (an abort)
    bool keeps;          // whether the run named a recording or log before it ended
};

class FileFamilyCopyStops : public FileFamilyCopy, public ::testing::WithParamInterface<CopyStop> {};

TEST_P(FileFamilyCopyStops, LeaveTheNamedCopiesMarkedOrNothing) {
    const CopyStop& c = GetParam();
    CFileCopyList list;
    list.Build(data_);
    BackupJobInput input = Input(list, true);
    c.arrange(input);
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(CopyFileFamily(input), c.result);
    std::string note = backup_test::kRemovedNote;
    if (c.keeps) {
        ASSERT_EQ(backup_test::Entries(out_), std::vector<std::string>{JobFolder()});
        note = backup_test::IncompleteNote(JobFolder());
        bool recordings = false;
        for (const auto& [name, bytes] : backup_test::FilesOf(JobFolder())) {
            if (name == kRunMarkerName) {
                continue;
            }
            // Each file kept is its source's whole copy.
            const auto source = ResolvePathNoCase(source_, name);
            ASSERT_TRUE(source.has_value()) << name;
            EXPECT_EQ(ReadText(*source), std::string(bytes.begin(), bytes.end())) << name;
            recordings = recordings || !name.starts_with("config/");
        }
        EXPECT_TRUE(recordings);
        EXPECT_TRUE(fs::exists(JobFolder() + "/" + kRunMarkerName));
        backup_test::ExpectOnlyCompleteSets(JobFolder());
    } else {
        EXPECT_TRUE(fs::is_empty(out_)) << *FilesUnder(out_).begin();
    }
    const auto texts = prompts.Texts();
    if (c.message == nullptr) {
        EXPECT_TRUE(texts.empty());
    } else {
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].rfind(c.message, 0), 0u) << texts[0];
        EXPECT_TRUE(texts[0].ends_with(note)) << texts[0];
    }
}

const CopyStop kCopyStops[] = {
    {"CancelAtTheFifthFile",
     [](BackupJobInput& in) {
         in.hooks.beforeFile = [](std::size_t i) {
             if (i == 4) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
             }
         };
     },
     // The first recording's index is named, its data not yet: the set goes, and with it all.
     kResultCancelled, "バックアップを途中で中止しました。\n\n", false},
    {"CancelAtTheEighthFile",
     [](BackupJobInput& in) {
         // The first recording whole, the second begun.
         in.hooks.beforeFile = [](std::size_t i) {
             if (i == 7) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgCancelJob, 0, 0);
             }
         };
     },
     kResultCancelled, "バックアップを途中で中止しました。\n\n", true},
    {"AbortAtTheSecondSettingsFile",
     [](BackupJobInput& in) {
         // The settings go first.
         in.hooks.beforeFile = [](std::size_t i) {
             if (i == 1) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0);
             }
         };
     },
     kResultAborted, nullptr, false},
    {"AbortAtTheLastFile",
     [](BackupJobInput& in) {
         const std::size_t last = in.sourcePaths.size() + 1;
         in.hooks.beforeFile = [last](std::size_t i) {
             if (i == last) {
                 PostThreadMessage(GetCurrentThreadId(), kMsgAbortJob, 0, 0);
             }
         };
     },
     kResultAborted, nullptr, true},
    {"ADiskThatFillsUp",
     [](BackupJobInput& in) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t) {
             return path.find(".vdd") != std::string::npos ? ENOSPC : 0;
         };
     },
     kResultFailed, "保存先の空き容量が不足しています。\n\n", false},
    {"ADiskThatFailsWhenTheCopiesAreFlushed",
     [](BackupJobInput& in) {
         in.hooks.writeFault = [](const std::string& path, std::uint64_t offset) {
             // Pieces are asked for below a copy's size; the flush, under its temporary name, at
             // its size.
             std::error_code error;
             const auto size = fs::file_size(path + kBackupTemporarySuffix, error);
             return path.find(".vdd") != std::string::npos && !error && size != 0 && offset == size ? EIO : 0;
         };
     },
     // The first recording's data is not named: its index goes with it, and nothing else was.
     kResultFailed, "バックアップファイルを保存できませんでした。", false},
    {"ADiskThatFailsWhenTheSecondRecordingIsFlushed",
     [](BackupJobInput& in) {
         auto flushes = std::make_shared<int>(0);
         in.hooks.writeFault = [flushes](const std::string& path, std::uint64_t offset) {
             std::error_code error;
             const auto size = fs::file_size(path + kBackupTemporarySuffix, error);
             const bool flush =
                 path.find(".vdd") != std::string::npos && !error && size != 0 && offset == size;
             return flush && ++*flushes == 2 ? EIO : 0;
         };
     },
     kResultFailed, "バックアップファイルを保存できませんでした。", true},
    // The first recording's sound data is gone: the recording cannot be whole.
    {"AListedFileThatIsGone", [](BackupJobInput& in) { fs::remove(in.sourcePaths[3].ToUtf8()); },
     kResultFailed, "ファイルをコピーできませんでした。", false},
    {"AListedFileOfTheSecondRecordingThatIsGone",
     [](BackupJobInput& in) { fs::remove(in.sourcePaths[7].ToUtf8()); }, kResultFailed,
     "ファイルをコピーできませんでした。", true},
};

INSTANTIATE_TEST_SUITE_P(Cases, FileFamilyCopyStops, ::testing::ValuesIn(kCopyStops),
                         [](const auto& info) { return std::string(info.param.name); });

// The recorded piece a set's name stands for: the number in front of its first comma (its sound
// files may carry the next second in their names).
std::string PieceOf(const std::string& stem) {
    return stem.substr(0, stem.find(','));
}

// A copy cancelled at any point (before each file, and after each piece or flush of a copy) keeps
// what the clean-up after a copy killed there keeps: whole recording sets (each with every file of
// its index, data and sound that the source has) and logs, with the marker; or, when it had
// finished nothing besides the settings, nothing at all.
TEST_F(FileFamilyCopy, ACancelAtAnyPointKeepsWholeSetsOrNothing) {
    // Besides the folder of the fixture, recordings whose sound files carry the next second.
    const std::string later = dir_.file("later-sound");
    BuildLaterSoundFolder(later);
    CPlayData laterData;
    CCardReader laterReader;
    ASSERT_EQ(backup_test::LoadSource(laterData, laterReader, later), 1);
    ASSERT_EQ(laterData.GetNormalCount(), 2);
    const std::tuple<CPlayData*, std::string, std::string> sources[] = {{&data_, source_, ""},
                                                                        {&laterData, later, "later-"}};
    for (const auto& [data, root, tag] : sources) {
        SCOPED_TRACE(root);
        CFileCopyList list;
        list.Build(*data);
        const std::size_t files = list.sourcePaths.size() + FindFiles(root + "/config", "*.ini").size();
        std::size_t writes = 0;
        {
            BackupJobInput input = Input(list, true);
            input.data = data;
            const std::string counted = dir_.file(tag + "counted");
            fs::create_directories(counted);
            input.destination = CString::FromUtf8(counted);
            input.hooks.writeFault = [&writes](const std::string&, std::uint64_t) {
                ++writes;
                return 0;
            };
            ASSERT_EQ(CopyFileFamily(input), kResultDone);
        }
        ASSERT_EQ(writes, 2 * files);
        std::size_t kept = 0;
        std::size_t removed = 0;
        for (std::size_t point = 0; point < files + writes; ++point) {
            const bool beforeFile = point < files;
            SCOPED_TRACE(beforeFile ? "cancelled before file " + std::to_string(point)
                                    : "cancelled after write " + std::to_string(point - files + 1));
            const std::string out = dir_.file(tag + "cancel-" + std::to_string(point));
            fs::create_directories(out);
            BackupJobInput input = Input(list, true);
            input.data = data;
            input.destination = CString::FromUtf8(out);
            std::atomic<bool> cancel{false};
            input.copyCancel = &cancel;
            if (beforeFile) {
                input.hooks.beforeFile = [&cancel, point](std::size_t file) {
                    if (file == point) {
                        cancel.store(true);
                    }
                };
            } else {
                auto seen = std::make_shared<std::size_t>(0);
                input.hooks.writeFault = [&cancel, seen, point, files](const std::string&, std::uint64_t) {
                    if (++*seen == point - files + 1) {
                        cancel.store(true);
                    }
                    return 0;
                };
            }
            test_progress::ScriptedPresenter prompts;
            const BYTE result = CopyFileFamily(input);
            if (point >= files + writes - 3) {
                // The last copy's piece and the last two flushes: the run looks at the cancel no more
                // and ends whole.
                EXPECT_EQ(result, kResultDone);
                continue;
            }
            ASSERT_EQ(result, kResultCancelled);
            const std::vector<std::string> texts = prompts.Texts();
            ASSERT_EQ(texts.size(), 1u);
            const std::vector<std::string> jobs = backup_test::Entries(out);
            if (jobs.empty()) {
                ++removed;
                EXPECT_TRUE(texts[0].ends_with(backup_test::kRemovedNote)) << texts[0];
                continue;
            }
            ++kept;
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_TRUE(texts[0].ends_with(backup_test::IncompleteNote(jobs[0]))) << texts[0];
            EXPECT_TRUE(fs::exists(jobs[0] + "/" + kRunMarkerName));
            backup_test::ExpectOnlyCompleteSets(jobs[0]);
            bool finished = false;
            for (const auto& [name, bytes] : backup_test::FilesOf(jobs[0])) {
                if (name == kRunMarkerName) {
                    continue;
                }
                const auto source = ResolvePathNoCase(root, name);
                ASSERT_TRUE(source.has_value()) << name;
                EXPECT_EQ(ReadText(*source), std::string(bytes.begin(), bytes.end())) << name;
                finished = finished || !name.starts_with("config/");
                // Every file of the source's set of a kept file is kept too.
                const fs::path relative(name);
                const std::string place = relative.parent_path().generic_string();
                if (place.starts_with("ch1/") || place.starts_with("audio/")) {
                    const std::string kind = relative.parent_path().filename().string();
                    const std::string key = PieceOf(relative.stem().string());
                    for (const char* top : {"ch1", "audio"}) {
                        for (const std::string& sibling : FilesUnder(root + "/" + top + "/" + kind)) {
                            if (PieceOf(fs::path(sibling).stem().string()) == key) {
                                EXPECT_TRUE(fs::exists(jobs[0] + "/" + top + "/" + kind + "/" + sibling))
                                    << name << " is kept without " << top << "/" << kind << "/" << sibling;
                            }
                        }
                    }
                }
            }
            EXPECT_TRUE(finished) << jobs[0] << " is kept with nothing but its settings";
        }
        EXPECT_GT(kept, 0u);
        EXPECT_GT(removed, 0u);
    }
}

// The user's cancel in the copy's progress dialog, pressed while the copy holds before a file:
// before the first recording's data (its index named) nothing is kept, and the message says all
// was removed; once the first recording is whole, it is kept with the marker and named incomplete.
TEST_F(FileFamilyCopy, TheDialogsCancelKeepsWholeRecordingsOnly) {
    test_progress::EnsureQtApplication();
    struct DialogCancel {
        std::size_t file;
        bool kept;
    };
    for (const DialogCancel c : {DialogCancel{4, false}, DialogCancel{7, true}}) {
        SCOPED_TRACE("cancelled before file " + std::to_string(c.file));
        const std::string out = dir_.file("dialog-" + std::to_string(c.file));
        fs::create_directories(out);
        CBackupDLG dialog;
        dialog.m_nFamily = data_.GetFamily();
        dialog.m_nModel = data_.GetModel();
        dialog.m_pData = &data_;
        dialog.m_bAllMode = 1;
        dialog.m_strDestination = CString::FromUtf8(out);
        // The worker waits before the file until the user has pressed the progress dialog's cancel.
        auto reached = std::make_shared<std::atomic<bool>>(false);
        auto pressed = std::make_shared<std::atomic<bool>>(false);
        dialog.m_hooks.beforeFile = [reached, pressed, c](std::size_t file) {
            if (file != c.file || reached->exchange(true)) {
                return;
            }
            for (int i = 0; i < 20000 && !pressed->load(); ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        };
        bool started = false;
        test_progress::WhileOpen([&, reached, pressed](CDialog& open) {
            if (&open == &dialog) {
                if (!started) {
                    started = true;
                    open.PostMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
                }
                return false;
            }
            if (!reached->load()) {
                return false;
            }
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CComProgDLG::kIdcCancel, BN_CLICKED), 0);
            pressed->store(true);
            return true;
        });
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        test_progress::CancelOpenSteps();
        const std::vector<std::string> jobs = backup_test::Entries(out);
        if (c.kept) {
            ASSERT_EQ(jobs.size(), 1u);
            EXPECT_EQ(prompts.Texts(), std::vector<std::string>{"バックアップを途中で中止しました。\n" +
                                                                backup_test::IncompleteNote(jobs[0])});
            EXPECT_TRUE(fs::exists(jobs[0] + "/" + kRunMarkerName));
            backup_test::ExpectOnlyCompleteSets(jobs[0]);
            EXPECT_FALSE(FindFiles(jobs[0] + "/ch1/normal", "*.vdd").empty());
        } else {
            EXPECT_TRUE(jobs.empty());
            EXPECT_EQ(prompts.Texts(),
                      std::vector<std::string>{std::string("バックアップを途中で中止しました。\n") +
                                               backup_test::kRemovedNote});
        }
    }
}

} // namespace
