// The backup dialog: the Start checks as one table (their order, the 218- and 219-byte limits, the
// card's own drive, all mode), what the dialog offers a raw-layout card and a file-layout folder,
// and a whole run from Start through job 8 to the backup on disk.
#include "app/progress/com_prog_dlg.h"
#include "backup/backup_dlg.h"
#include "cardformat/card_model_table.h"
#include "loading/card_reader.h"
#include "loading/source_info.h"
#include "platform/core/app_messages.h"
#include "platform/ui/button.h"
#include "platform/ui/list_box.h"
#include "playback/play_data.h"
#include "playback/progress_job_setup.h"
#include "records/chunk_header.h"
#include "records/ql_area_dat.h"
#include "records/ql_rec_list.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/backup/folder_sets.h"
#include "tests/backup/killed_runs.h"
#include "tests/fixtures/card_image.h"
#include "tests/fixtures/fake_loaded_source.h"
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/folder_cards.h"
#include "tests/fixtures/sample_card.h"
#include "tests/fixtures/temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_progress::ItemText;
using test_progress::WhileOpen;

// One row of the Start table. The test builds a check that passes and arrange spoils or alters it,
// so a row states only what differs from a plain good Start.
struct StartCase {
    const char* name;
    // Gets the case's temporary folder as well, so that a row can create real folders below it and
    // point the check at them.
    std::function<void(BackupStartCheck&, const std::string& dir)> arrange;
    const char* message; // null: Start goes on
    // Compared only for rows with a message; rows that pass leave it null too.
    const char* caption;
};

// Each case gets a new fixture object and so its own temporary folder: what one row creates on
// disk cannot change the result of another.
class BackupStartChecks : public ::testing::TestWithParam<StartCase> {
protected:
    fixtures::TempDir dir_;
};

// Runs one row: a passing check is filled in, the row alters it, and CheckBackupStart is called
// directly, with no dialog. As some rows hold several faults at once, the message that comes back
// also shows which test is made first.
TEST_P(BackupStartChecks, RefuseInTheirOrder) {
    const StartCase& c = GetParam();
    BackupStartCheck check;
    check.destination = CString::FromUtf8(dir_.path());
    check.listsEmpty = false;
    // Well under the 1048576 bytes that the next line reports free, so room is no obstacle unless
    // a row changes one of the two numbers.
    check.needed = 1000;
    // The free space comes from a function the check calls, so the result does not depend on the
    // disk the test runs on. An empty optional means that the query failed.
    check.freeBytes = [](const std::string&) { return std::optional<std::uint64_t>(1u << 20); };
    // Has to come after the defaults and before the call: a row overwrites fields that are already
    // set.
    c.arrange(check, dir_.path());
    const auto refusal = CheckBackupStart(check);
    if (c.message == nullptr) {
        // The streamed part is evaluated only when the expectation fails, that is when refusal
        // holds a value, so the dereference does not touch an empty optional.
        EXPECT_FALSE(refusal.has_value()) << refusal->message;
    } else {
        // ASSERT leaves the test here when nothing was refused; the two lines below dereference
        // the optional.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_STREQ(refusal->message, c.message);
        EXPECT_STREQ(refusal->caption, c.caption);
    }
}

// The rows that pass matter as much as those that refuse: each sits at the edge of a rule (218
// bytes beside 219, a sibling folder beside a subfolder) and shows that the rule does not reach
// too far.
const StartCase kStartCases[] = {
    {"AnyWritableFolderWithRoomPasses", [](BackupStartCheck&, const std::string&) {}, nullptr, nullptr},
    {"AnEmptyDestinationComesFirstEvenOnAFullDisk",
     [](BackupStartCheck& c, const std::string&) {
         // Three reasons to refuse at once: no destination, no free byte for the 1000 needed, and
         // nothing listed. Only the message for the empty destination is accepted, which pins that
         // test to the front of the three.
         c.destination = CString();
         c.freeBytes = [](const std::string&) { return std::optional<std::uint64_t>(0); };
         c.listsEmpty = true;
     },
     "フォルダを選択してください。", "バックアップ"},
    {"ADestinationOnTheCardItself",
     [](BackupStartCheck& c, const std::string& dir) {
         // The destination is a folder inside the source and not the source itself, so comparing
         // the two paths for equality would not be enough to refuse it.
         fs::create_directories(dir + "/card/sub");
         c.sourcePath = CString::FromUtf8(dir + "/card");
         c.destination = CString::FromUtf8(dir + "/card/sub");
     },
     "データのあるSDカード以外を選択してください。", "バックアップ"},
    {"AFolderBesideTheCardPasses",
     [](BackupStartCheck& c, const std::string& dir) {
         // The path of cardcopy starts with the whole text of the path of card. A comparison of
         // leading characters alone would take it for a folder on the card; this row passes only
         // if the end of the folder name counts.
         fs::create_directories(dir + "/card");
         fs::create_directories(dir + "/cardcopy");
         c.sourcePath = CString::FromUtf8(dir + "/card");
         c.destination = CString::FromUtf8(dir + "/cardcopy");
     },
     nullptr, nullptr},
    {"AFolderThatDoesNotExist",
     [](BackupStartCheck& c, const std::string& dir) { c.destination = CString::FromUtf8(dir + "/missing"); },
     "指定したフォルダが存在していません。", "エラー"},
    {"A218BytePathPasses",
     [](BackupStartCheck& c, const std::string& dir) {
         // The last length that passes. The row below uses one byte more, so together they hold
         // the limit from both sides.
         c.destination = CString::FromUtf8(fixtures::FolderOfLength(dir, 218));
     },
     nullptr, nullptr},
    {"A219BytePathIsTooLong",
     [](BackupStartCheck& c, const std::string& dir) {
         // The folder is made by the same helper as in the row above, so the one extra byte is
         // what separates the two results.
         c.destination = CString::FromUtf8(fixtures::FolderOfLength(dir, 219));
     },
     "ファイル名が長すぎます。", "エラー"},
    {"AWildcardInThePath",
     [](BackupStartCheck& c, const std::string& dir) {
         // The folder is really created, so that the refusal must come from the character in its
         // name and not from the test for a missing folder.
         fs::create_directories(dir + "/a*b");
         c.destination = CString::FromUtf8(dir + "/a*b");
     },
     "ファイル名に利用できない文字が含まれています。", "エラー"},
    {"AControlCharacterInThePath",
     [](BackupStartCheck& c, const std::string& dir) {
         // As with the wildcard, the folder exists; here the character is a tab.
         fs::create_directories(dir + "/a\tb");
         c.destination = CString::FromUtf8(dir + "/a\tb");
     },
     "ファイル名に利用できない文字が含まれています。", "エラー"},
    {"NotEnoughRoom", [](BackupStartCheck& c, const std::string&) { c.needed = (1u << 20) + 1; },
     "保存先の空き容量が不足しています。", "バックアップ"},
    {"AFreeSpaceQueryThatFailsIsSkipped",
     [](BackupStartCheck& c, const std::string&) {
         // Asks for 1 GiB while the query gives no value. If a failed query counted as no room,
         // this row would be refused; an unknown amount must let Start go on.
         c.needed = 1u << 30;
         c.freeBytes = [](const std::string&) { return std::optional<std::uint64_t>(); };
     },
     nullptr, nullptr},
    {"NothingListed", [](BackupStartCheck& c, const std::string&) { c.listsEmpty = true; },
     "記録できるデータがありません。", "バックアップ"},
    {"AllModeNeedsNoListedEntry",
     [](BackupStartCheck& c, const std::string&) {
         // The same empty lists that the row above refuses. With all mode on the ticked entries do
         // not decide what is taken, so empty lists are no reason to refuse.
         c.listsEmpty = true;
         c.allMode = true;
     },
     nullptr, nullptr},
    {"SlowRecordingsRefuseTheFolderLayout",
     [](BackupStartCheck& c, const std::string&) {
         // Both fields are needed for this refusal: the last row sets slowRecordings alone and
         // passes.
         c.folderForm = true;
         c.slowRecordings = true;
     },
     "1フレーム/"
     "秒より低いフレームレートのデータは\nDelvaroタイプでは保存できません。\nCorvaneタイプを選択してください"
     "。",
     "バックアップ"},
    {"SlowRecordingsGoIntoImages", [](BackupStartCheck& c, const std::string&) { c.slowRecordings = true; },
     nullptr, nullptr},
};

// The row's name becomes part of the test name, so it has to be unique and may hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, BackupStartChecks, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds one loaded source for the dialog tests. A test prepares a card or folder on disk, calls
// Load, ticks entries in data_, then hands data_, family_ and, for raw cards, reader_ to a dialog.
class BackupDialog : public ::testing::Test {
protected:
    // The Qt application has to exist before a test creates its first dialog; the call sits here
    // so that each test on this fixture has it.
    BackupDialog() { test_progress::EnsureQtApplication(); }

    // Loads a source by the job the program itself would set up: classify the place, let the setup
    // choose job type and family, then run that job to its end. It returns void because the ASSERT
    // macros need that, so the family comes back through family_.
    void Load(const std::string& place) {
        CSourceInfo info;
        ASSERT_EQ(info.ClassifySource(CString::FromUtf8(place)), 1);
        const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(data_, info, reader_);
        // RunJob gets the type and family that the setup chose for this source, so one helper
        // serves raw cards, backup images, PC copies and file-layout folders. A result of 1 counts
        // as success.
        ASSERT_EQ(data_.RunJob(setup.jobType, setup.family), 1);
        family_ = setup.family;
    }

    // Declared first and so destroyed last: the files of the source are still there while data_
    // and reader_ are torn down.
    fixtures::TempDir dir_;
    CPlayData data_;
    CCardReader reader_;
    // Zero until Load has run; a test that skips Load has to give the dialog a family of its own.
    BYTE family_ = 0;
};

// Opens the dialog on a file-layout folder, reads its controls from inside the modal loop and
// cancels. The checks come after DoModal, on the copied values, since the controls may be read
// only while the dialog is open.
TEST_F(BackupDialog, AFileLayoutFolderOffersItsCopyAndListsTheTickedEntries) {
    const std::string source = dir_.file("card");
    fs::create_directories(source);
    fixtures::FileCardFolder folder(source);
    folder.MakeFolders();
    folder.WriteSetIni(13);
    fixtures::AddTwoRecordingsTwoEventsAndALog(folder);
    Load(source);
    // One of two recordings and one of two events are ticked, and the log is not. The lists must
    // then show 1, 1 and 0 rows; a dialog that listed everything would show 2, 2 and 1.
    data_.SetNormalEntryFlags(0, 1);
    data_.SetEventEntryChecked(1, 1);

    // Unlike the raw-card tests, this one sets no reader: a file-layout source is given by its
    // data alone.
    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    dialog.m_nModel = data_.GetModel();
    dialog.m_pData = &data_;
    dialog.m_strDestination = CString::FromUtf8(dir_.path());
    // These start as the opposite of what is expected, so the test fails if the step below does
    // not run.
    bool imageEnabled = true;
    bool folderChecked = false;
    int normalRows = 0;
    int eventRows = 0;
    int logRows = 0;
    std::string size;
    // Has to be registered before DoModal, which does not return until the dialog closes. The step
    // runs with the open dialog, and returning true says that it has finished its work.
    WhileOpen([&](CDialog& open) {
        imageEnabled = open.GetDlgItem(CBackupDLG::kIdcImageForm)->IsWindowEnabled();
        folderChecked = open.IsDlgButtonChecked(CBackupDLG::kIdcFolderForm) != 0;
        normalRows = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcNormalList))->GetCount();
        eventRows = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcEventList))->GetCount();
        logRows = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcLogList))->GetCount();
        size = ItemText(open, CBackupDLG::kIdcSize);
        // The same command a click on Cancel sends. Without it DoModal would not return.
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_FALSE(imageEnabled);
    EXPECT_TRUE(folderChecked);
    EXPECT_EQ(normalRows, 1);
    EXPECT_EQ(eventRows, 1);
    EXPECT_EQ(logRows, 0);
    char expected[32];
    // Repeats the dialog's arithmetic, including the narrowing to float before the division,
    // because the texts are compared exactly. 1572864 bytes give 1.5 and so "1.5 MB".
    std::snprintf(expected, sizeof expected, "%0.1f MB",
                  static_cast<double>(static_cast<float>(dialog.GetSelectedTotal()) / 1048576.0f));
    EXPECT_EQ(size, expected);
    EXPECT_GT(dialog.GetSelectedTotal(), 0u);
    // Together with the line above this keeps the size honest: it is neither zero nor the whole
    // source, as only some entries are ticked.
    EXPECT_LT(dialog.GetSelectedTotal(), dialog.GetWholeTotal());
}

// The counterpart for a raw-layout card: the image form is open and chosen, and the rows are
// compared by text and not only counted.
TEST_F(BackupDialog, TheSampleCardOffersItsImagesAndListsTheTickedEntries) {
    // Set before Load and held until the test ends, so that times do not depend on the zone of the
    // machine.
    fixtures::ScopedTimeZone zone("Asia/Tokyo");
    Load(fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kRawImage);
    // The test below ticks entry 2, so it stops here if the card did not load with the expected
    // recordings.
    ASSERT_EQ(data_.GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
    // Recordings 0 and 2 are ticked and 1 is left out. A list that merely showed the first two
    // recordings would have the right count but fail on the text of its second row.
    data_.SetNormalEntryFlags(0, 1);
    data_.SetNormalEntryFlags(2, 1);
    data_.SetEventEntryChecked(1, 1);
    data_.SetLogEntryFlags(0, 1);

    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    dialog.m_nModel = data_.GetModel();
    dialog.m_pData = &data_;
    dialog.m_pReader = &reader_;
    dialog.m_strDestination = CString::FromUtf8(dir_.path());
    bool imageEnabled = false;
    bool imageChecked = false;
    bool listsEnabled = false;
    std::vector<std::string> normalRows;
    int eventRows = 0;
    int logRows = 0;
    std::string size;
    WhileOpen([&](CDialog& open) {
        imageEnabled = open.GetDlgItem(CBackupDLG::kIdcImageForm)->IsWindowEnabled();
        imageChecked = open.IsDlgButtonChecked(CBackupDLG::kIdcImageForm) != 0;
        listsEnabled = open.GetDlgItem(CBackupDLG::kIdcNormalList)->IsWindowEnabled();
        auto* normal = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcNormalList));
        for (int row = 0; row < normal->GetCount(); ++row) {
            CString text;
            normal->GetText(row, text);
            // The texts are copied out while the list box exists and compared after the dialog has
            // closed.
            normalRows.push_back(text.ToUtf8());
        }
        eventRows = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcEventList))->GetCount();
        logRows = dynamic_cast<CListBox*>(open.GetDlgItem(CBackupDLG::kIdcLogList))->GetCount();
        size = ItemText(open, CBackupDLG::kIdcSize);
        test_progress::SaveScreenshot(open, "backup_dialog.png");
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_TRUE(imageEnabled);
    EXPECT_TRUE(imageChecked);
    EXPECT_TRUE(listsEnabled);
    // Stops the test before the two rows are indexed.
    ASSERT_EQ(normalRows.size(), 2u);
    EXPECT_EQ(normalRows[0], data_.GetNormalEntryCaption(0).ToUtf8());
    EXPECT_EQ(normalRows[1], data_.GetNormalEntryCaption(2).ToUtf8());
    EXPECT_EQ(eventRows, 1);
    EXPECT_EQ(logRows, 1);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%0.1f MB",
                  static_cast<double>(static_cast<float>(dialog.GetSelectedTotal()) / 1048576.0f));
    EXPECT_EQ(size, expected);
    EXPECT_GT(dialog.GetSelectedTotal(), 0u);
    EXPECT_LT(dialog.GetSelectedTotal(), dialog.GetWholeTotal());
}

// A whole backup through the user interface: build a card image, load it, press Start in all mode,
// let the run's progress dialog work, then look at the prompts and at the output folder.
TEST_F(BackupDialog, StartBacksACardUpIntoImagesAndEndsWithOk) {
    fixtures::CardImage::Options options;
    // 131072 sectors, which is 64 MiB at 512 bytes each.
    options.sectors = 1u << 17;
    // The id that the card stores is looked up from the model number, so the test follows the
    // table if the ids in it change.
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 1200;
    options.eventSectors = 800;
    options.logSectors = 256;
    fixtures::CardImage card(dir_.file("card.img"), options);
    fixtures::RecordedAreaPlan plan;
    // The same plan is added twice, so the card holds two recorded areas. No event is added, which
    // the list flags checked at the end depend on.
    card.AddRecordedArea(plan);
    card.AddRecordedArea(plan);
    card.AddLog(20);
    // The additions above must be complete before this call, and Load needs the file it writes.
    card.Write();
    Load(card.path());
    const std::string out = dir_.file("out");
    // Starts out empty, so whatever is found in it afterwards was made by this run.
    fs::create_directories(out);

    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    dialog.m_nModel = data_.GetModel();
    dialog.m_pData = &data_;
    dialog.m_pReader = &reader_;
    // No entry is ticked in this test; all mode alone makes the backup take the card whole.
    dialog.m_bAllMode = 1;
    dialog.m_strDestination = CString::FromUtf8(out);
    bool listsEnabled = true;
    std::string size;
    bool started = false;
    WhileOpen([&](CDialog& open) {
        // The step is called for whichever dialog is open, so it compares addresses to tell the
        // one under test from the one that the run opens.
        if (&open != &dialog) {
            return false; // the progress dialog of the run
        }
        if (!started) {
            listsEnabled = open.GetDlgItem(CBackupDLG::kIdcNormalList)->IsWindowEnabled();
            size = ItemText(open, CBackupDLG::kIdcSize);
            // Set before the message is sent. SendMessage runs the Start handler before it
            // returns, and a further call of the step meanwhile must not press Start again.
            started = true;
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        }
        return true;
    });
    // In place before DoModal, because the end message appears while DoModal is still running; the
    // presenter takes it and records it.
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // In all mode the lists have no say in what is copied, so they are disabled.
    EXPECT_FALSE(listsEnabled);
    EXPECT_EQ(dialog.GetChosenForm(), CBackupDLG::kIdcImageForm);
    // The event flag is missing because the card has no events. The flags follow what the source
    // holds, even in all mode.
    EXPECT_EQ(dialog.GetListFlags(), kListHasNormal | kListHasLog);
    char whole[32];
    std::snprintf(whole, sizeof whole, "%0.1f MB",
                  static_cast<double>(static_cast<float>(dialog.GetWholeTotal()) / 1048576.0f));
    // The dialog showed the whole total and not the ticked one; the next line makes sure that the
    // two differ, as otherwise this check would prove nothing.
    EXPECT_EQ(size, whole);
    EXPECT_GT(dialog.GetWholeTotal(), dialog.GetSelectedTotal());
    // The end message of the progress dialog, and the new job folder with its image file.
    ASSERT_EQ(prompts.Requests().size(), 1u);
    EXPECT_EQ(prompts.Requests()[0].text.ToUtf8(), "完了しました");
    // A default directory_iterator is the end, so this collects the entries of the folder. The
    // count is asserted before the first one is used.
    std::vector<fs::path> jobs{fs::directory_iterator(out), fs::directory_iterator()};
    ASSERT_EQ(jobs.size(), 1u);
    std::vector<fs::path> files{fs::directory_iterator(jobs[0]), fs::directory_iterator()};
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].extension(), ".bak");
}

// A copy of a file-layout folder killed midway into the destination: Start removes what it left
// half written, says so and names the folder whose backup stays incomplete, then copies the folder
// whole and ends with its done message.
TEST_F(BackupDialog, StartAfterAKilledCopySaysWhatItRemovedAndCopiesWhole) {
    const std::string source = dir_.file("card");
    fs::create_directories(source);
    fixtures::FileCardFolder folder(source);
    folder.MakeFolders();
    folder.WriteSetIni(13);
    fixtures::AddTwoRecordingsTwoEventsAndALog(folder);
    Load(source);
    // Built once from the loaded data and then shared by the runs below, so each killed copy works
    // on the same files in the same order.
    CFileCopyList list;
    list.Build(data_);
    const std::string root = dir_.file("kills");
    // The function passed in does one copy into the folder it is given, with the write fault it is
    // given. Of the copies cut short, the test takes one and opens the real dialog on what it
    // left.
    const std::vector<backup_test::KilledAt> kills =
        backup_test::KillAtEveryWrite(root, [&](const std::string& out, const BackupWriteFault& fault) {
            BackupJobInput input;
            input.destination = CString::FromUtf8(out);
            input.family = family_;
            input.data = &data_;
            input.allMode = true;
            input.sourcePaths = list.sourcePaths;
            input.destinationPaths = list.destinationPaths;
            // A fixed clock gives the job folder a known name: 2026, 3, 4 and 5, 6, 7 become
            // 20260304_050607, the name used below to find the killed folder and its whole
            // counterpart.
            input.hooks.clock = [] { return CTime(2026, 3, 4, 5, 6, 7); };
            input.hooks.writeFault = fault;
            return CopyFileFamily(input);
        });
    // With only a few kills the middle one might not lie between a finished file and a
    // half-written one.
    ASSERT_GT(kills.size(), 10u);
    // Killed halfway: some files whole, one half copied.
    const std::string out = kills[kills.size() / 2].destination;
    const std::string job = out + "/20260304_050607";
    // A precondition of the test: at least one file must be there, or the later check that
    // finished files are kept would have nothing to look at.
    ASSERT_FALSE(backup_test::FileNames(job + "/ch1/normal").empty());

    test_progress::ScriptedPresenter prompts;
    // Goes through the dialog with the default hooks, so neither the fixed clock nor the write
    // fault applies to this run. The reader is null because the source is a file-layout folder.
    EXPECT_EQ(backup_test::RunWholeBackupDialog(data_, nullptr, family_, data_.GetModel(), out), IDOK);
    const std::vector<std::string> texts = prompts.Texts();
    // Two messages in this order: what was found of the killed copy, then the end of the new one.
    ASSERT_EQ(texts.size(), 2u);
    ASSERT_TRUE(fs::exists(job));
    EXPECT_EQ(texts[0], backup_test::KilledRunMessage(true, false, job));
    EXPECT_EQ(texts[1], "完了しました");
    // Still incomplete, and marked so.
    EXPECT_TRUE(fs::exists(job + "/" + kRunMarkerName));
    // The killed copy keeps its whole files; the new one is whole.
    const std::vector<std::string> jobs = backup_test::Entries(out);
    ASSERT_EQ(jobs.size(), 2u);
    // The reference is a run made by the same function into the same tree of folders, but
    // completed. Its file names and bytes say what a full copy looks like.
    const std::map<std::string, fixtures::Bytes> whole =
        backup_test::FilesOf(backup_test::WholeRunOf(root) + "/20260304_050607");
    // Whatever stays in the killed folder must be the marker or equal a file of the whole run byte
    // for byte. A half-copied file left behind would differ in length and fail here.
    for (const auto& [name, bytes] : backup_test::FilesOf(job)) {
        EXPECT_TRUE(name == kRunMarkerName || (whole.count(name) != 0 && whole.at(name) == bytes)) << name;
    }
    // Compares names and contents in one go. EXPECT_TRUE keeps a mismatch from printing both maps
    // with all their bytes.
    EXPECT_TRUE(backup_test::FilesOf(jobs[1]) == whole);
}

// The destination field takes what the user types, as the movie dialog's folder does: the backup
// goes where the field says, not to the folder the dialog opened with.
TEST_F(BackupDialog, ATypedFolderIsWhereTheBackupGoes) {
    fixtures::CardImage::Options options;
    options.sectors = 1u << 17;
    options.storedModelId = FindCardModelByNumber(45)->storedId;
    options.normalSectors = 1200;
    options.eventSectors = 800;
    options.logSectors = 256;
    fixtures::CardImage card(dir_.file("card.img"), options);
    fixtures::RecordedAreaPlan plan;
    card.AddRecordedArea(plan);
    card.AddLog(20);
    card.Write();
    Load(card.path());
    const std::string opened = dir_.file("opened");
    const std::string typed = dir_.file("typed");
    fs::create_directories(opened);
    fs::create_directories(typed);

    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    dialog.m_nModel = data_.GetModel();
    dialog.m_pData = &data_;
    dialog.m_pReader = &reader_;
    dialog.m_bAllMode = 1;
    // The dialog opens with this folder; the step then types the other one over it.
    dialog.m_strDestination = CString::FromUtf8(opened);
    bool started = false;
    WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false; // the progress dialog of the run
        }
        if (!started) {
            started = true;
            // Typed before Start is pressed and with no other action between, so Start itself has
            // to take up the text of the field.
            test_progress::TypeInto(open, CBackupDLG::kIdcDestination, typed);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        }
        return true;
    });
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // The typed path has also reached the member that the caller reads after the dialog has
    // closed.
    EXPECT_EQ(dialog.m_strDestination.ToUtf8(), typed);
    EXPECT_EQ(std::distance(fs::directory_iterator(typed), fs::directory_iterator()), 1);
    // Checked beside the count above, since a backup written to both folders would satisfy that
    // one alone.
    EXPECT_TRUE(fs::is_empty(opened));
}

// A model-17 card offers its recorders' folder layout from the card itself, from its backup images
// and from its PC copies (which hold no management area for images, and do not name the model,
// which the user chooses); each backup opens as a file-layout source that plays the card's
// recordings.
class BackupDialogFolderLayout : public BackupDialog, public ::testing::WithParamInterface<BYTE> {};

// The parameter says what the dialog is opened on. The card is built first in each case; for the
// other two kinds it is turned into images or PC copies, and those are loaded instead. The backup
// is then played back and compared, frame by frame, with what was put on the card.
TEST_P(BackupDialogFolderLayout, BacksTheCardUpAsTheRecordersFolders) {
    const BYTE kind = GetParam();
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    const fixtures::FolderCard card = fixtures::BuildFolderCard(dir_.file("card.img"), options);
    // Right for the card itself; the branches below replace it for the two derived kinds.
    std::string source = card.image->path();
    if (kind == CRawCardData::kBackupSource) {
        // Separate from the members of the fixture, which stay untouched until Load reads the
        // final source.
        CCardReader reader;
        CPlayData data;
        ASSERT_EQ(backup_test::LoadSource(data, reader, source), 1);
        BackupJobInput input;
        input.destination = CString::FromUtf8(dir_.file("images"));
        fs::create_directory(dir_.file("images"));
        input.family = 0x10;
        input.data = &data;
        input.reader = &reader;
        input.allMode = true;
        // The writer is called directly here, with no dialog to work out the flags, so all three
        // kinds of list are named by hand.
        input.listFlags = kListHasNormal | kListHasEvent | kListHasLog;
        ASSERT_EQ(WriteImageBackup(input), kResultDone);
        // The folder was empty before the backup, so its first entry is the new job folder; at
        // throws if nothing was written.
        source = backup_test::Entries(dir_.file("images")).at(0);
    } else if (kind == CRawCardData::kCopySource) {
        // Copies of the log that did not wrap round the log area.
        source = dir_.file("copies");
        fixtures::CardRuns runs = card.runs;
        // Keeps the first log run and drops the rest, which is why the log folder at the end holds
        // one file for copies and two otherwise.
        runs.logs.resize(1);
        fixtures::WritePcCopies(source, *card.image, runs);
    }
    Load(source);
    // Makes sure that the branch above produced the kind it was meant to; otherwise the case would
    // quietly test another source.
    ASSERT_EQ(data_.GetRawSourceKind(), kind);
    const std::string out = dir_.file("out");
    fs::create_directories(out);

    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    // The model of the card; PC copies of its recorder do not name it, the user chooses it.
    dialog.m_nModel = 17;
    dialog.m_pData = &data_;
    dialog.m_pReader = &reader_;
    dialog.m_bAllMode = 1;
    dialog.m_strDestination = CString::FromUtf8(out);
    bool folderEnabled = false;
    bool imageEnabled = false;
    bool startEnabled = false;
    bool started = false;
    WhileOpen([&](CDialog& open) {
        if (&open != &dialog) {
            return false; // the progress dialog of the run
        }
        if (!started) {
            // The states are read before the radio button is changed, so they show what the dialog
            // offered by itself.
            folderEnabled = open.GetDlgItem(CBackupDLG::kIdcFolderForm)->IsWindowEnabled();
            imageEnabled = open.GetDlgItem(CBackupDLG::kIdcImageForm)->IsWindowEnabled();
            startEnabled = open.GetDlgItem(CBackupDLG::kIdcStart)->IsWindowEnabled();
            started = true;
            // Selects the folder form within the group that runs from the image form to the AVI
            // form, clearing the others.
            open.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm,
                                  CBackupDLG::kIdcFolderForm);
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        }
        return true;
    });
    test_progress::ScriptedPresenter prompts;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_TRUE(folderEnabled);
    // PC copies are the one kind here from which no images can be made.
    EXPECT_EQ(imageEnabled, kind != CRawCardData::kCopySource);
    EXPECT_TRUE(startEnabled);
    EXPECT_EQ(dialog.GetChosenForm(), CBackupDLG::kIdcFolderForm);
    ASSERT_EQ(prompts.Requests().size(), 1u);
    EXPECT_EQ(prompts.Requests()[0].text.ToUtf8(), "完了しました");
    const std::string job = backup_test::Entries(out).at(0);
    const std::vector<backup_test::Played> normal = backup_test::PlayFileSource(job, false);
    const std::vector<backup_test::Played> events = backup_test::PlayFileSource(job, true);
    // The sum catches a recording that was lost or written twice, before the loop pairs them by
    // position.
    ASSERT_EQ(normal.size() + events.size(), card.recordings.size());
    for (std::size_t r = 0; r < card.recordings.size(); ++r) {
        const fixtures::FolderCardRecording& want = card.recordings[r];
        // This pairing needs a card with at most one event, placed after the normal recordings.
        // With normal, normal, event, indexes 0 and 1 go to normal and index 2 to events.at(0); an
        // event in the middle would shift the normal ones that follow.
        const backup_test::Played& got = want.event ? events.at(0) : normal.at(r);
        ASSERT_EQ(got.numbers.size(), static_cast<std::size_t>(want.frames)) << want.what;
        for (int k = 0; k < want.frames; ++k) {
            // Each frame carries its own number, so a frame that was skipped, repeated or out of
            // order shows at the position where it happens.
            EXPECT_EQ(got.numbers[static_cast<std::size_t>(k)], want.firstNumber + k)
                << want.what << " " << k;
        }
    }
    EXPECT_EQ(backup_test::Entries(job + "/log").size(), kind == CRawCardData::kCopySource ? 1u : 2u);
}

// The three kinds share one test body; the names keep them apart in the test output.
INSTANTIATE_TEST_SUITE_P(Sources, BackupDialogFolderLayout,
                         ::testing::Values(CRawCardData::kCardSource, CRawCardData::kBackupSource,
                                           CRawCardData::kCopySource),
                         [](const auto& info) {
                             return std::string(info.param == CRawCardData::kCardSource     ? "TheCard"
                                                : info.param == CRawCardData::kBackupSource ? "ItsImages"
                                                                                            : "ItsCopies");
                         });

// The copies themselves could go into the folder layout, as the test above shows for model 17.
// Here the user has chosen model 45, which has images only, and copies cannot give images: no form
// is left, so Start is disabled too.
TEST_F(BackupDialog, CopiesOfAModelWithoutTheFolderLayoutOfferNoForm) {
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(17)->storedId;
    const fixtures::FolderCard card = fixtures::BuildFolderCard(dir_.file("card.img"), options);
    const std::string copies = dir_.file("copies");
    fixtures::CardRuns runs = card.runs;
    runs.logs.resize(1);
    fixtures::WritePcCopies(copies, *card.image, runs);
    Load(copies);
    CBackupDLG dialog;
    dialog.m_nFamily = family_;
    dialog.m_nModel = 45; // images only
    dialog.m_pData = &data_;
    dialog.m_pReader = &reader_;
    dialog.m_strDestination = CString::FromUtf8(dir_.path());
    // Filled in the order image form, folder form, Start, and compared with three values at the
    // end. The length counts as well, so a step that did not run fails the test.
    std::vector<bool> enabled;
    WhileOpen([&](CDialog& open) {
        for (int id : {CBackupDLG::kIdcImageForm, CBackupDLG::kIdcFolderForm, CBackupDLG::kIdcStart}) {
            enabled.push_back(open.GetDlgItem(id)->IsWindowEnabled());
        }
        open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
}

// A recording of fewer than one frame per second cannot go into the recorders' folder layout:
// Start refuses that form only when the backup takes such a recording (a ticked one, or any in all
// mode) and goes on otherwise. The source is a stand-in whose normal list holds a recording of
// one frame per second and one of a frame per minute; it has no data set for the job, so a Start
// that goes on ends with the job asking for one and failing.
TEST(BackupDialogOnAStandIn, SlowRecordingsRefuseTheFolderLayoutOnlyWhenTaken) {
    test_progress::EnsureQtApplication();
    // ticked and allMode decide which recordings are taken, form decides where they go, and
    // refused is the outcome that must follow from these.
    struct SlowCase {
        const char* name;
        BYTE tickedNormal;
        BYTE tickedSlow;
        int allMode;
        int form;
        bool refused;
    };
    // A refusal needs the folder form and a slow recording that is taken. Row two leaves the slow
    // one out, row four does not use folders, and row three takes the slow one through all mode
    // although only the other is ticked.
    const SlowCase cases[] = {
        {"the slow recording ticked", 0, 1, 0, CBackupDLG::kIdcFolderForm, true},
        {"only the other recording ticked", 1, 0, 0, CBackupDLG::kIdcFolderForm, false},
        {"all mode takes the slow one unticked", 1, 0, 1, CBackupDLG::kIdcFolderForm, true},
        {"images take slow recordings", 0, 1, 0, CBackupDLG::kIdcImageForm, false},
    };
    const std::string slowRefusal =
        "1フレーム/秒より低いフレームレートのデータは\nDelvaroタイプでは保存できません。\n"
        "Corvaneタイプを選択してください。";
    for (const SlowCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder and source are new for each row, so the count of job requests starts again from
        // the beginning.
        fixtures::TempDir dir;
        fixtures::FakeLoadedSource source;
        source.sourcePath = CString::FromUtf8(dir.file("card.img"));
        source.model = 17;
        // One area each, of 100 sectors; the end header's rate unit: 1 per second, 2 per minute.
        for (BYTE rateUnit : {1, 2}) {
            CChunkHeader start;
            CChunkHeader end;
            end.SetByte(CChunkHeader::kRateUnit, rateUnit);
            // First and last sector both belong to the area: unit 1 gives 1000 to 1099 and unit 2
            // gives 2000 to 2099, each 100 sectors and not overlapping.
            end.SetUInt(CChunkHeader::kFirstSector, 1000u * rateUnit);
            end.SetUInt(CChunkHeader::kLastSector, 1000u * rateUnit + 99);
            CQLAreaDat area;
            area.SetHeaders(start, end);
            CQLRecList recording;
            recording.GetAreas().Add(area);
            source.raw.GetNormalList().Add(recording);
        }
        // The entries stand in the same order as the recordings added to the raw list above. The
        // tick is kept here and the rate there, so the two are matched by position.
        source.normal = {{"every second", c.tickedNormal}, {"every minute", c.tickedSlow}};
        CBackupDLG dialog;
        dialog.m_nFamily = 0x10;
        dialog.m_nModel = 17;
        dialog.m_pData = &source;
        dialog.m_bAllMode = c.allMode;
        dialog.m_strDestination = CString::FromUtf8(dir.path());
        bool started = false;
        bool stillOpen = false;
        WhileOpen([&](CDialog& open) {
            if (&open != &dialog) {
                return false; // the progress dialog of the run
            }
            if (!started) {
                started = true;
                open.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, c.form);
                open.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
                // SendMessage returns after Start has been handled, so this tells the outcomes
                // apart: a refusal leaves the dialog open, while a Start that went on has already
                // begun to close it.
                stillOpen = !open.IsEnding();
                if (stillOpen) {
                    // Closes the dialog after a refusal. The other rows end by themselves when the
                    // job fails, also with IDCANCEL, so the result of DoModal is the same for each
                    // row.
                    open.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
                }
            }
            return true;
        });
        test_progress::ScriptedPresenter prompts;
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // The ticked total ignores all mode: with one of the two ticked it is 1 * 100 * 512 =
        // 51200 bytes in each row, while the whole total below stays at 102400.
        EXPECT_EQ(dialog.GetSelectedTotal(), (c.tickedNormal + c.tickedSlow) * 100u * 512u);
        EXPECT_EQ(dialog.GetWholeTotal(), 200u * 512u);
        // The request for the job's data comes after the Start checks, so its count shows whether
        // Start got past them.
        EXPECT_EQ(source.jobDataRequests, c.refused ? 0 : 1);
        EXPECT_EQ(stillOpen, c.refused);
        if (c.refused) {
            ASSERT_EQ(prompts.Requests().size(), 1u);
            EXPECT_EQ(prompts.Requests()[0].text.ToUtf8(), slowRefusal);
        }
    }
}

// A backup the user cancels from its progress dialog: the message after the cancel says whether
// the run kept what it finished (its folder marked and named as incomplete) or removed all it
// made, and the dialog ends with "キャンセル". The next run names a kept folder as incomplete. A
// cancel pressed as the run completes, after the writer's last look for one, finds the backup
// whole: the user is told it is done, and the dialog ends with OK.
enum class CancelLeaves { Kept, Nothing, Whole };

// One way of cancelling: which card and form, where in the run the cancel lands, and what must be
// left on disk.
struct DialogCancelCase {
    const char* name;
    // Used both for the id stored on the card and for the model given to the dialog, so the two
    // agree.
    int model;
    int form;
    // Puts the hold (where the worker waits for the user's cancel) into the writer's hooks.
    std::function<void(BackupHooks&, const std::function<void()>& hold)> arrange;
    // Decides the result of the dialog, the expected messages and what the second run has to
    // report.
    CancelLeaves leaves;
};

class BackupDialogCancels : public BackupDialog, public ::testing::WithParamInterface<DialogCancelCase> {};

// Two runs into one output folder. The first is cancelled at the point the row picks; the second
// runs to its end and has to report whatever the first one left.
TEST_P(BackupDialogCancels, SayWhetherTheFolderStaysIncomplete) {
    const DialogCancelCase& c = GetParam();
    fixtures::FolderCardOptions options;
    options.storedModelId = FindCardModelByNumber(c.model)->storedId;
    if (c.form == CBackupDLG::kIdcAviForm) {
        options.sizeCode = 4; // 640 x 480
    }
    const fixtures::FolderCard card = fixtures::BuildFolderCard(dir_.file("card.img"), options);
    Load(card.image->path());
    const std::string out = dir_.file("out");
    fs::create_directories(out);

    // Opens a new dialog on the shared source and output folder, drives it to its end and returns
    // the messages shown. With cancel false no hook is set and the step retires after pressing
    // Start.
    const auto run = [&](bool cancel) {
        CBackupDLG dialog;
        dialog.m_nFamily = family_;
        dialog.m_nModel = c.model;
        dialog.m_pData = &data_;
        dialog.m_pReader = &reader_;
        dialog.m_bAllMode = 1;
        dialog.m_strDestination = CString::FromUtf8(out);
        // The worker waits at the hold until the user has pressed the progress dialog's cancel.
        auto reached = std::make_shared<std::atomic<bool>>(false);
        // Two flags link the worker and the user interface: reached says that the worker is at the
        // hold, pressed that the click has been delivered. Hook and step keep copies of the
        // pointers, so the flags live as long as either needs them.
        auto pressed = std::make_shared<std::atomic<bool>>(false);
        if (cancel) {
            c.arrange(dialog.m_hooks, [reached, pressed] {
                // exchange returns the former value. Many hooks fire again and again, for each
                // frame or entry; only the first call waits, and later ones return at once.
                if (reached->exchange(true)) {
                    return;
                }
                // Waits in steps of 1 ms, up to 20000 of them, so about 20 seconds at least. If
                // the click does not come, the run goes on and the test fails instead of hanging.
                for (int i = 0; i < 20000 && !pressed->load(); ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        bool started = false;
        WhileOpen([&, reached, pressed](CDialog& open) {
            if (&open == &dialog) {
                if (!started) {
                    started = true;
                    open.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm, c.form);
                    // Posted: the run's progress dialog turns up in this step's later calls.
                    open.PostMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
                }
                // A plain run is finished with the step once Start is posted. A run to be
                // cancelled returns false, so that the step is called again and meets the progress
                // dialog.
                return !cancel;
            }
            // Pressing earlier would cancel at some chance point of the run, and what is left on
            // disk depends on that point.
            if (!reached->load()) {
                return false;
            }
            // The order matters: SendMessage returns after the click has been handled, and only
            // then is the worker released. If the flag were set first, the worker could run past
            // its next look for a cancel before there was one.
            open.SendMessage(WM_COMMAND, MAKEWPARAM(CComProgDLG::kIdcCancel, BN_CLICKED), 0);
            pressed->store(true);
            return true;
        });
        test_progress::ScriptedPresenter prompts;
        // A cancel that came too late changes nothing, so that case ends with IDOK like a run
        // without one.
        EXPECT_EQ(dialog.DoModal(), cancel && c.leaves != CancelLeaves::Whole ? IDCANCEL : IDOK);
        // Drops a step still waiting, for instance when the hold was not reached. The step refers
        // to locals of this function, which are gone after the return.
        test_progress::CancelOpenSteps();
        EXPECT_TRUE(reached->load() || !cancel) << "the run never came to the hold";
        return prompts.Texts();
    };

    const std::vector<std::string> texts = run(true);
    // Listed before the second run adds its own folder, so jobs[0] is what the cancelled run left.
    const std::vector<std::string> jobs = backup_test::Entries(out);
    if (c.leaves == CancelLeaves::Whole) {
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(texts, std::vector<std::string>{"完了しました"});
        EXPECT_FALSE(fs::exists(jobs[0] + "/" + kRunMarkerName));
    } else if (c.leaves == CancelLeaves::Kept) {
        ASSERT_EQ(jobs.size(), 1u);
        EXPECT_EQ(texts, std::vector<std::string>{"バックアップを途中で中止しました。\n" +
                                                  backup_test::IncompleteNote(jobs[0])});
        EXPECT_TRUE(fs::exists(jobs[0] + "/" + kRunMarkerName));
        // Counts files other than the marker and those under config/. Settings alone would not
        // show that the run kept any of the recordings it had finished.
        std::size_t finished = 0;
        for (const auto& [name, bytes] : backup_test::FilesOf(jobs[0])) {
            finished += name != kRunMarkerName && !name.starts_with("config/") ? 1 : 0;
        }
        EXPECT_GT(finished, 0u);
    } else {
        // Not even an empty job folder may stay behind.
        EXPECT_TRUE(jobs.empty());
        EXPECT_EQ(texts, std::vector<std::string>{std::string("バックアップを途中で中止しました。\n") +
                                                  backup_test::kRemovedNote});
    }

    // Not cancelled and into the same folder. Only a kept folder gives an extra message, and it
    // comes before the done message.
    const std::vector<std::string> next = run(false);
    if (c.leaves == CancelLeaves::Kept) {
        EXPECT_EQ(next, (std::vector<std::string>{backup_test::KilledRunMessage(false, false, jobs[0]),
                                                  "完了しました"}));
    } else {
        EXPECT_EQ(next, std::vector<std::string>{"完了しました"});
    }
}

// Each row chooses a hook as the place to wait. For each of the folder and AVI forms there is a
// point after something was finished, one before anything was, and one when all is written.
const DialogCancelCase kDialogCancelCases[] = {
    {"FolderLayoutInTheSecondImage", 17, CBackupDLG::kIdcFolderForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         // A limit this low belongs to the hold below, which needs a run that goes on to a second
         // image; by then the first is complete and there is something to keep.
         hooks.wideContentLimit = 1;
         hooks.beforeEntry = [hold](WORD image, DWORD entry) {
             // Images count from zero, so this is the first entry of the second one.
             if (image == 1 && entry == 0) {
                 hold();
             }
         };
     },
     CancelLeaves::Kept},
    {"FolderLayoutAtTheFirstImage", 17, CBackupDLG::kIdcFolderForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         // Holds at the first entry of all, when nothing is finished yet, so the cancel removes
         // the whole run.
         hooks.beforeEntry = [hold](WORD, DWORD) { hold(); };
     },
     CancelLeaves::Nothing},
    {"AviInTheSecondRecording", 22, CBackupDLG::kIdcAviForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         // Behind a shared_ptr because a std::function is copied along with its captures; copies
         // with an int of their own would each count from zero.
         auto frames = std::make_shared<int>(0);
         hooks.beforeFrame = [hold, frames](DWORD) {
             // The hold comes before the 15th frame of the run, counted across recordings. The row
             // needs the first recording to be complete by then, so a card with longer recordings
             // would need a larger number.
             if (++*frames == 15) {
                 hold();
             }
         };
     },
     CancelLeaves::Kept},
    {"AviInTheFirstRecording", 22, CBackupDLG::kIdcAviForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         hooks.beforeFrame = [hold](DWORD) { hold(); };
     },
     CancelLeaves::Nothing},
    // The hold is at the flush of the run's folders, once every file is whole and named: the
    // writer looks for a cancel no more.
    {"ImagesAsTheyComplete", 17, CBackupDLG::kIdcImageForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         // The hook is used only for its moment in the run. It returns 0 after the hold, which
         // reports no error, so the flush goes on as usual.
         hooks.folderSyncFault = [hold](const std::string&, std::uint64_t) {
             hold();
             return 0;
         };
     },
     CancelLeaves::Whole},
    {"FolderLayoutAsItCompletes", 17, CBackupDLG::kIdcFolderForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         hooks.folderSyncFault = [hold](const std::string&, std::uint64_t) {
             hold();
             return 0;
         };
     },
     CancelLeaves::Whole},
    {"AviAsItCompletes", 22, CBackupDLG::kIdcAviForm,
     [](BackupHooks& hooks, const std::function<void()>& hold) {
         // The same late point for the AVI form, so that each of the three forms is shown to end
         // with OK when the cancel comes after its last check.
         hooks.folderSyncFault = [hold](const std::string&, std::uint64_t) {
             hold();
             return 0;
         };
     },
     CancelLeaves::Whole},
};

INSTANTIATE_TEST_SUITE_P(Cases, BackupDialogCancels, ::testing::ValuesIn(kDialogCancelCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Load is not called: the dialog opens on empty data, with a family set by hand, because only the
// way it closes is tested.
TEST_F(BackupDialog, EndsWith2306WhenTheSourceGoesAway) {
    CBackupDLG dialog;
    dialog.m_nFamily = 0x10;
    dialog.m_pData = &data_;
    dialog.m_strDestination = CString::FromUtf8(dir_.path());
    WhileOpen([&](CDialog& open) {
        // The step presses no button, so the result of DoModal can come only from the handling of
        // this message.
        open.SendMessage(kMsgCloseDialogs, 0, 0);
        return true;
    });
    EXPECT_EQ(dialog.DoModal(), kResultSourceRemoved);
}

} // namespace
