// The commands that the VT-59 sample does not offer, on the bundled samples that do, as a user
// reaches them in the window (each on a sparse copy of its card): the acceleration extraction and
// the file output on the WLM-34 card, the AVI backup on the PX-22 card and the backup into the
// recorders' folder layout on the VT-26 card. With CORVANE_SCREENSHOT_DIR set the dialogs and the
// extraction list are saved as pictures.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/acc_ext_dlg.h"
#include "app/main_control_ids.h"
#include "backup/backup_dlg.h"
#include "export/mov_s_cvt_dlg.h"
#include "loading/card_reader.h"
#include "platform/ui/list_box.h"
#include "playback/frame_decoder.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "reports/ttlz_rec_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/export/avi_file_check.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sample_tools_test {

namespace fs = std::filesystem;
using fixtures::SampleCard;

const char* const kDone = "完了しました";

// The files under a folder whose names end with suffix, sorted.
std::vector<std::string> FilesEndingWith(const std::string& folder, const std::string& suffix) {
    std::vector<std::string> found;
    if (!fs::is_directory(folder)) {
        return found;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string path = entry.path().string();
        if (entry.is_regular_file() && path.size() >= suffix.size() &&
            path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0) {
            found.push_back(path);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// The pictures of a movie's video stream as ffprobe counts them; -1 when it cannot read it.
int VideoFrames(const std::string& movie) {
    const fixtures::ToolRun probe =
        fixtures::RunTool("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                          "stream=nb_read_frames -of csv=p=0 " +
                          fixtures::ShellQuote(movie));
    if (probe.exitCode != 0 || probe.output.empty()) {
        return -1;
    }
    return std::stoi(probe.output);
}

// The sound packets a player reads from a movie (-1 when ffprobe fails or counts none it can name).
int SoundPackets(const std::string& movie) {
    const fixtures::ToolRun probe =
        fixtures::RunTool("ffprobe -v error -count_packets -select_streams a -show_entries "
                          "stream=nb_read_packets -of csv=p=0 " +
                          fixtures::ShellQuote(movie));
    int packets = -1;
    if (probe.exitCode != 0 ||
        std::from_chars(probe.output.data(), probe.output.data() + probe.output.size(), packets).ec !=
            std::errc()) {
        return -1;
    }
    return packets;
}

class SampleTools : public test_open::OpenWindowTest {
protected:
    // A sparse copy of one of the samples.
    std::string CopyOf(const char* sample) {
        const std::string copy = dir_.file(std::string("copy-") + sample);
        EXPECT_TRUE(fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + sample, copy));
        return copy;
    }

    // What the backup dialog offered when it opened, and how its run ended.
    struct BackupSeen {
        bool opened = false;
        bool imageEnabled = false;
        bool folderShown = false;
        bool folderEnabled = false;
        bool aviShown = false;
        bool aviEnabled = false;
        int chosenForm = 0;
    };

    // Opens the backup dialog on the ticked rows, chooses form, saves the dialog as picture and
    // starts the run; the run's end message is answered.
    BackupSeen BackUp(CPexorin_MFCDlg& main, int form, const char* picture) {
        auto seen = std::make_shared<BackupSeen>();
        test_progress::OnNextDialog<CBackupDLG>([seen, form, picture](CBackupDLG& dlg) {
            seen->opened = true;
            seen->imageEnabled = dlg.GetDlgItem(CBackupDLG::kIdcImageForm)->IsWindowEnabled();
            seen->folderShown = dlg.GetDlgItem(CBackupDLG::kIdcFolderForm)->IsWindowVisible();
            seen->folderEnabled = dlg.GetDlgItem(CBackupDLG::kIdcFolderForm)->IsWindowEnabled();
            seen->aviShown = dlg.GetDlgItem(CBackupDLG::kIdcAviForm)->IsWindowVisible();
            seen->aviEnabled = dlg.GetDlgItem(CBackupDLG::kIdcAviForm)->IsWindowEnabled();
            dlg.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, form);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(form, BN_CLICKED), 0);
            seen->chosenForm = dlg.GetCheckedRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm);
            test_progress::SaveScreenshot(dlg, picture);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        });
        Click(main, mainwnd::kBackup);
        return *seen;
    }
};

// The WLM-34 card offers the extraction: its first two-minute recording gives a piece, and the
// file output packs the piece into a ZIP file that unzip tests, with a movie of each camera that
// holds the recording's sound.
TEST_F(SampleTools, TheWlmSampleExtractsAPieceThatTheFileOutputZips) {
    const std::string card = CopyOf(SampleCard::kWlmImage);
    std::string out;
    bool extractShown = false;
    WORD pieces = 0;
    BYTE listAfterExtraction = 0;
    bool fileOutputOpened = false;
    int fileOutputRows = 0;
    std::vector<std::string> boxes;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 34);
        ASSERT_EQ(main.GetPlayData().GetNormalCount(), SampleCard::kWlmNormalRecordings);
        out = main.GetOutputFolder().ToUtf8();
        extractShown = main.GetDlgItem(mainwnd::kExtract)->IsWindowVisible();
        test_open::SetRowChecked(main, 0, true);
        test_progress::OnNextDialog<CAccExtDLG>(
            [](CAccExtDLG& count) { count.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); });
        Click(main, mainwnd::kExtract);
        pieces = main.GetPlayData().GetExtractCount();
        listAfterExtraction = main.GetListState();
        test_progress::SaveScreenshot(main, "sample_extraction_list.png");
        if (pieces == 0) {
            return;
        }

        test_open::SetRowChecked(main, 0, true);
        test_progress::OnNextDialog<CMovSCvtDLG>([&](CMovSCvtDLG& output) {
            fileOutputOpened = true;
            fileOutputRows =
                output.GetDlgItem(CMovSCvtDLG::kIdcList) != nullptr
                    ? dynamic_cast<CListBox*>(output.GetDlgItem(CMovSCvtDLG::kIdcList))->GetCount()
                    : 0;
            test_progress::SaveScreenshot(output, "sample_zip_export_dialog.png");
            output.SendMessage(WM_COMMAND, MAKEWPARAM(CMovSCvtDLG::kIdcStart, BN_CLICKED), 0);
        });
        test_progress::ScriptedPresenter prompts;
        Click(main, mainwnd::kBatchConvert);
        boxes = prompts.Texts();
    });
    EXPECT_TRUE(extractShown);
    ASSERT_GE(pieces, 1) << "the extraction found no piece";
    EXPECT_EQ(listAfterExtraction, CPlayData::kTypeRawExtract);
    EXPECT_TRUE(fileOutputOpened);
    EXPECT_EQ(fileOutputRows, 1);
    EXPECT_EQ(boxes, std::vector<std::string>{kDone});
    const std::vector<std::string> zips = FilesEndingWith(out, ".zip");
    ASSERT_EQ(zips.size(), 1u);
    const fixtures::ToolRun test = fixtures::RunTool("unzip -t " + fixtures::ShellQuote(zips[0]));
    EXPECT_EQ(test.exitCode, 0) << test.output;
    // A movie of each camera holds the piece's two minutes at the recorder's rate.
    const std::string unpacked = dir_.file("unpacked");
    ASSERT_EQ(fixtures::RunTool("unzip -q " + fixtures::ShellQuote(zips[0]) + " -d " +
                                fixtures::ShellQuote(unpacked))
                  .exitCode,
              0);
    const std::vector<std::string> movies = FilesEndingWith(unpacked, ".avi");
    ASSERT_EQ(movies.size(), 2u) << fixtures::RunTool("unzip -l " + fixtures::ShellQuote(zips[0])).output;
    // Both carry the recording's sound, which the WLM-34 keeps with the main camera's units.
    std::vector<int> sound;
    for (const std::string& movie : movies) {
        EXPECT_GE(VideoFrames(movie), 118 * SampleCard::kWlmFps) << movie;
        sound.push_back(SoundPackets(movie));
    }
    EXPECT_GE(sound[0], 118) << movies[0];
    EXPECT_EQ(sound[1], sound[0]) << movies[1];
}

// The PX-22 card offers the AVI backup in place of the folder layout: a ticked recording becomes a
// movie with a picture for each of its frames.
TEST_F(SampleTools, ThePxSampleOffersTheAviBackupAndItWritesTheMovie) {
    const std::string card = CopyOf(SampleCard::kPxImage);
    BackupSeen seen;
    std::vector<std::string> boxes;
    std::string outputFolder;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 22);
        ASSERT_EQ(main.GetPlayData().GetNormalCount(), SampleCard::kPickedNormalRecordings);
        outputFolder = main.GetOutputFolder().ToUtf8();
        test_open::SetRowChecked(main, 0, true);
        test_progress::ScriptedPresenter prompts;
        seen = BackUp(main, CBackupDLG::kIdcAviForm, "sample_backup_avi_offered.png");
        boxes = prompts.Texts();
    });
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.aviShown);
    EXPECT_TRUE(seen.aviEnabled);
    EXPECT_FALSE(seen.folderShown);
    EXPECT_EQ(seen.chosenForm, CBackupDLG::kIdcAviForm);
    EXPECT_EQ(boxes, std::vector<std::string>{kDone});
    const std::vector<std::string> movies = FilesEndingWith(outputFolder, ".avi");
    ASSERT_EQ(movies.size(), 1u);
    EXPECT_EQ(VideoFrames(movies[0]), 15 * 30);
}

// The AVI backup of a recording whose pictures of some frames and sound of others the card cannot
// give keeps every frame in its time, the pictures as empty chunks and the sound as silence, and
// names both parts in its final message, as the movie conversion names a part it kept silent:
// here the PX-22's first recording with the pictures of frames 57 to 59 (the last of a second's
// frames, so that the next picture starts from its key frame) and the sound of frames 100 to 109
// unreadable. Every other picture and all other sound equal the healthy card's backup.
TEST_F(SampleTools, ThePxAviBackupNamesThePicturesAndSoundTheCardCouldNotGive) {
    constexpr long long kFirstPictureLost = 57;
    constexpr long long kLastPictureLost = 59;
    constexpr long long kFirstSilent = 100;
    constexpr long long kLastSilent = 109;
    const std::string card = CopyOf(SampleCard::kPxImage);
    // Where the frames' pictures and sound lie on the card, and each frame's sound length.
    std::vector<fixtures::FailingSectors::FileBytes> spans;
    std::vector<DWORD> soundLengths;
    {
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(card)), 1);
        CCardReader reader;
        CPlayData data;
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data, info, reader);
        ASSERT_EQ(data.RunJob(setup.jobType, setup.family), 1);
        data.StopBackgroundWork();
        CFrameDecoder decoder;
        decoder.AttachRecording(data.GetRawCard().GetNormalList().GetAt(0), &reader);
        ASSERT_EQ(decoder.OpenRecording(0), 1);
        for (long long f = 0; f <= kLastSilent; ++f) {
            long long at = f;
            ASSERT_EQ(decoder.StepFrame(at, 0), 1);
            soundLengths.push_back(decoder.GetAudioSize(f));
            if (f >= kFirstPictureLost && f <= kLastPictureLost) {
                // The picture's sectors follow its frame block, which stays readable.
                const DWORD block = decoder.GetFrameLba(f);
                const DWORD sectors = (decoder.GetFrameSize(f) + 511) / 512;
                ASSERT_NE(block, CFrameDecoder::kNone);
                spans.push_back(
                    {card, std::uint64_t{block + 1} * 512, std::uint64_t{block + 1 + sectors} * 512 - 1});
            }
            if (f >= kFirstSilent) {
                const DWORD closing = decoder.GetAudioLba(f);
                const DWORD sectors = (decoder.GetAudioSize(f) + 511) / 512;
                ASSERT_NE(closing, CFrameDecoder::kNone);
                spans.push_back(
                    {card, std::uint64_t{closing - sectors} * 512, std::uint64_t{closing} * 512 - 1});
            }
        }
        decoder.Close();
    }
    struct Backup {
        std::vector<std::string> boxes;
        std::vector<avicheck::Bytes> pictures;
        avicheck::Bytes sound;
    };
    const auto backUp = [&](bool dying) {
        Backup run;
        std::optional<fixtures::FailingSectors> failing;
        if (dying) {
            failing.emplace(spans, EIO);
        }
        std::string outputFolder;
        std::vector<std::string> before;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            outputFolder = main.GetOutputFolder().ToUtf8();
            before = FilesEndingWith(outputFolder, ".avi");
            test_open::SetRowChecked(main, 0, true);
            test_progress::ScriptedPresenter prompts;
            BackUp(main, CBackupDLG::kIdcAviForm, "sample_backup_avi_losses.png");
            run.boxes = prompts.Texts();
        });
        if (dying) {
            EXPECT_GT(failing->FailedReads(), 0) << "the reads never reached the failing sectors";
        }
        std::vector<std::string> movies;
        for (const std::string& movie : FilesEndingWith(outputFolder, ".avi")) {
            if (std::find(before.begin(), before.end(), movie) == before.end()) {
                movies.push_back(movie);
            }
        }
        EXPECT_EQ(movies.size(), 1u);
        for (const std::string& movie : movies) {
            for (const avicheck::Chunk& chunk : avicheck::ReadAvi(movie).chunks) {
                if (chunk.id == "00dc") {
                    run.pictures.push_back(chunk.data);
                } else if (chunk.id == "01wb") {
                    run.sound.insert(run.sound.end(), chunk.data.begin(), chunk.data.end());
                }
            }
        }
        return run;
    };
    const Backup healthy = backUp(false);
    const Backup dying = backUp(true);
    EXPECT_EQ(healthy.boxes, std::vector<std::string>{kDone});
    EXPECT_EQ(
        dying.boxes,
        (std::vector<std::string>{
            "バックアップ元から読み込めなかった部分があります。次の記録は読み込めなかった部分の映像を除き、"
            "音声を無音にしてバックアップしました。\n"
            "常時録画 2024/05/17 09:00:00（映像を除いた部分：09:00:01～09:00:01、0.1秒）\n"
            "常時録画 2024/05/17 09:00:00（無音にした部分：09:00:03～09:00:03、0.3秒）",
            kDone}));
    ASSERT_EQ(healthy.pictures.size(), 15u * 30u);
    ASSERT_EQ(dying.pictures.size(), healthy.pictures.size());
    for (std::size_t f = 0; f < healthy.pictures.size(); ++f) {
        const bool lost = f >= kFirstPictureLost && f <= kLastPictureLost;
        EXPECT_FALSE(healthy.pictures[f].empty()) << f;
        EXPECT_EQ(dying.pictures[f], lost ? avicheck::Bytes{} : healthy.pictures[f]) << f;
    }
    // The same sound but for the silent frames' (16-bit samples: silence is 0).
    ASSERT_EQ(dying.sound.size(), healthy.sound.size());
    std::size_t from = 0;
    for (long long f = 0; f < kFirstSilent; ++f) {
        from += soundLengths[static_cast<std::size_t>(f)];
    }
    std::size_t to = from;
    for (long long f = kFirstSilent; f <= kLastSilent; ++f) {
        to += soundLengths[static_cast<std::size_t>(f)];
    }
    ASSERT_LE(to, healthy.sound.size());
    EXPECT_TRUE(std::equal(dying.sound.begin(), dying.sound.begin() + from, healthy.sound.begin()));
    EXPECT_TRUE(std::all_of(dying.sound.begin() + from, dying.sound.begin() + to,
                            [](std::uint8_t b) { return b == 0; }));
    EXPECT_FALSE(std::all_of(healthy.sound.begin() + from, healthy.sound.begin() + to,
                             [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::equal(dying.sound.begin() + to, dying.sound.end(), healthy.sound.begin() + to));
}

// The VT-26 card offers the backup into the recorders' folder layout: a ticked recording becomes a
// folder that opens again as a file-layout card with that recording.
TEST_F(SampleTools, TheVt26SampleOffersTheFolderLayoutBackupAndItOpensAgain) {
    const std::string card = CopyOf(SampleCard::kVt26Image);
    BackupSeen seen;
    std::vector<std::string> boxes;
    std::string outputFolder;
    std::vector<std::string> before;
    WORD reopenedRecordings = 0;
    BYTE reopenedFamily = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 26);
        ASSERT_EQ(main.GetPlayData().GetNormalCount(), SampleCard::kPickedNormalRecordings);
        outputFolder = main.GetOutputFolder().ToUtf8();
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            before.push_back(entry.path().string());
        }
        test_open::SetRowChecked(main, 0, true);
        {
            test_progress::ScriptedPresenter prompts;
            seen = BackUp(main, CBackupDLG::kIdcFolderForm, "sample_backup_folder_layout_offered.png");
            boxes = prompts.Texts();
        }
        // The backup's folder, opened as a source of its own.
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            if (std::find(before.begin(), before.end(), entry.path().string()) == before.end()) {
                made.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(made.size(), 1u);
        Open(main, made[0]);
        ASSERT_TRUE(main.IsSourceLoaded());
        reopenedFamily = static_cast<BYTE>(main.GetListState() & 0xF0);
        reopenedRecordings = main.GetPlayData().GetNormalCount();
    });
    EXPECT_TRUE(seen.opened);
    EXPECT_TRUE(seen.imageEnabled);
    EXPECT_TRUE(seen.folderShown);
    EXPECT_TRUE(seen.folderEnabled);
    EXPECT_FALSE(seen.aviShown);
    EXPECT_EQ(seen.chosenForm, CBackupDLG::kIdcFolderForm);
    EXPECT_EQ(boxes, std::vector<std::string>{kDone});
    EXPECT_EQ(reopenedFamily, kFamilyFile);
    EXPECT_EQ(reopenedRecordings, 1);
}

// Both events of the VT-26 card backed up into the folder layout come back in the window's event
// list: the impact as 衝撃 and the hard brake, whose separate sudden-braking trigger the folder
// layout has no kind for, with an empty trigger column. The trigger filter has no box for an event
// without a kind, so it must not hide it.
TEST_F(SampleTools, TheVt26FolderLayoutBackupOfBothEventsListsBothInTheWindow) {
    const std::string card = CopyOf(SampleCard::kVt26Image);
    std::vector<std::string> boxes;
    std::vector<std::string> cardTriggers;
    std::vector<std::string> reopenedTriggers;
    std::vector<std::string> reopenedTimes;
    std::vector<std::string> cardTimes;
    WORD reopenedEvents = 0;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        ASSERT_EQ(main.GetModelNumber(), 26);
        const std::string outputFolder = main.GetOutputFolder().ToUtf8();
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            before.push_back(entry.path().string());
        }
        Click(main, mainwnd::kEventTab);
        cardTriggers = test_open::ColumnTexts(main, 3);
        cardTimes = test_open::ColumnTexts(main, 2);
        ASSERT_EQ(cardTriggers.size(), static_cast<std::size_t>(SampleCard::kEventRecordings));
        for (int row = 0; row < SampleCard::kEventRecordings; ++row) {
            test_open::SetRowChecked(main, row, true);
        }
        {
            test_progress::ScriptedPresenter prompts;
            BackUp(main, CBackupDLG::kIdcFolderForm, "sample_backup_folder_layout_events.png");
            boxes = prompts.Texts();
        }
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            if (std::find(before.begin(), before.end(), entry.path().string()) == before.end()) {
                made.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(made.size(), 1u);
        Open(main, made[0]);
        ASSERT_TRUE(main.IsSourceLoaded());
        reopenedEvents = main.GetPlayData().GetEventCount();
        Click(main, mainwnd::kEventTab);
        reopenedTriggers = test_open::ColumnTexts(main, 3);
        reopenedTimes = test_open::ColumnTexts(main, 2);
        test_progress::SaveScreenshot(main, "sample_folder_layout_events_reopened.png");
    });
    EXPECT_EQ(boxes, std::vector<std::string>{kDone});
    EXPECT_EQ(cardTriggers, (std::vector<std::string>{"急ブレーキ", "衝撃"}));
    EXPECT_EQ(reopenedEvents, SampleCard::kEventRecordings);
    EXPECT_EQ(reopenedTriggers, (std::vector<std::string>{"", "衝撃"}))
        << "every event the folder holds is listed";
    EXPECT_EQ(reopenedTimes, cardTimes) << "at the times the card lists them";
}

// The events of a VT-26 folder-layout backup, made through the backup dialog, keep their moment:
// reopened, each event's report names the second of its trigger and shows all five pictures (two
// seconds before, at and after the event), with the graphs' mark at the trigger frame.
TEST_F(SampleTools, TheVt26FolderLayoutBackupsEventReportsShowTheirPicturesAtTheTrigger) {
    const std::string card = CopyOf(SampleCard::kVt26Image);
    struct Seen {
        std::string date;
        std::array<std::optional<std::uint32_t>, 5> frames;
        int pictures = 0;
        std::vector<DWORD> marks;
    };
    std::vector<Seen> seen;
    std::vector<std::string> boxes;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        Open(main, card);
        ASSERT_TRUE(main.IsSourceLoaded());
        const std::string outputFolder = main.GetOutputFolder().ToUtf8();
        std::vector<std::string> before;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            before.push_back(entry.path().string());
        }
        Click(main, mainwnd::kEventTab);
        for (int row = 0; row < SampleCard::kEventRecordings; ++row) {
            test_open::SetRowChecked(main, row, true);
        }
        {
            test_progress::ScriptedPresenter prompts;
            BackUp(main, CBackupDLG::kIdcFolderForm, "sample_backup_folder_layout_reports.png");
            boxes = prompts.Texts();
        }
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(outputFolder)) {
            if (std::find(before.begin(), before.end(), entry.path().string()) == before.end()) {
                made.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(made.size(), 1u);
        Open(main, made[0]);
        ASSERT_TRUE(main.IsSourceLoaded());
        Click(main, mainwnd::kEventTab);
        const std::size_t rows = test_open::ColumnTexts(main, 1).size();
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t other = 0; other < rows; ++other) {
                test_open::SetRowChecked(main, static_cast<int>(other), other == row);
            }
            Click(main, mainwnd::kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded()) << row;
            Seen s;
            test_progress::WhileOpen([&](CDialog& open) {
                auto* report = dynamic_cast<CTtlzRecDLG*>(&open);
                if (report == nullptr) {
                    return false;
                }
                s.date = report->GetDateText().ToUtf8();
                s.frames = report->GetFrameIndexes();
                for (const QImage& picture : report->GetFramePictures()) {
                    s.pictures += picture.isNull() ? 0 : 1;
                }
                const CPlayData& data = *report->m_pPlayData;
                const std::span<const DWORD> positions = data.GetRecordPositions();
                for (WORD i = 0; i < data.GetRecordCount() && i < positions.size(); ++i) {
                    s.marks.push_back(positions[i]);
                }
                report->PostMessage(WM_COMMAND, IDOK, 0);
                return true;
            });
            Click(main, mainwnd::kReport);
            Click(main, mainwnd::kClose);
            seen.push_back(s);
        }
    });
    EXPECT_EQ(boxes, std::vector<std::string>{kDone});
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(SampleCard::kEventRecordings));
    const std::uint32_t event = SampleCard::kEventSecondsBefore * 30;
    const std::string dates[] = {"2024/05/17 09:00:24", "2024/05/17 09:00:57"};
    for (std::size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(dates[i]);
        EXPECT_EQ(seen[i].date, dates[i]);
        EXPECT_EQ(seen[i].frames[1], event - 60);
        EXPECT_EQ(seen[i].frames[2], event);
        EXPECT_EQ(seen[i].frames[3], event + 60);
        EXPECT_EQ(seen[i].pictures, 5);
        EXPECT_EQ(seen[i].marks, std::vector<DWORD>{event});
    }
}

} // namespace sample_tools_test
