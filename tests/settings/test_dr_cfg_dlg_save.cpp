// Saving the older group's settings into the config folder of a card or a folder of copies: the
// set.ini of each model group line by line, the checks and questions before anything is written,
// set.ini before the recordings that no longer match it go, the sound folders of the model, the
// side files, every failure named with the dialog kept open, and the format and data-delete
// buttons that read the card again afterwards.
#include "tests/fixtures/file_card_folder.h"
#include "tests/fixtures/prompt_script.h"
#include "tests/fixtures/sysfs_tree.h"
#include "tests/settings/dr_cfg_test_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "cardformat/card_password.h"
#include "loading/card_reader.h"
#include "loading/file_card_data.h"
#include "loading/source_info.h"
#include "playback/progress_job_setup.h"
#include "settings/passwd_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace dr_cfg_dlg_save_tests {

using settings_test::kBackupQuestion;
using settings_test::kConfirm;
using settings_test::kNoCard;
using settings_test::kWriteProtected;

namespace {

using namespace dr_test;
using settings_test::AnsweringPresenter;
using settings_test::Choose;
using settings_test::Click;
using settings_test::IsNewest;
using settings_test::OnNextDialog;
using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

// The confirmation shown when the dialog runs in folder mode, on a folder of copies; a card gets
// kConfirm instead. The cases with folderMode 1 expect this text and no offer to back up or wipe.
const std::string kFolderConfirm = "設定変更します。\n設定を保存しますか？";
// Comes after the backup question on a card whose recordings no longer match the new settings,
// both when the backup is declined and when it was tried. Answering No leaves the dialog open and
// the folder as it was.
const std::string kWipeQuestion = "録画データが削除されます。続行しますか？";

// Relative paths of an index and data file for one continuous and one event recording, plus a log.
// They have to match what FolderOptions::recordings puts on disk: with a wrong name, the checks
// for deleted files would pass without having tested anything, while the checks for kept files
// would fail.
const Strings kRecordingFiles = {"ch1/normal/0000000001,2023.04.05,06.07.08.vdx",
                                 "ch1/normal/0000000001,2023.04.05,06.07.08.vdd",
                                 "ch1/event/0000000002,2023.04.05,06.08.00.vdx",
                                 "ch1/event/0000000002,2023.04.05,06.08.00.vdd", "log/0000000001.log"};
// Sound files that FolderOptions::recordings adds beside the video. They have a list of their own
// because just one case looks at them: the folder of copies whose sound folders cannot be removed
// because these files are still inside.
const Strings kSoundFiles = {"audio/normal/0000000001,2023.04.05,06.07.08.adx",
                             "audio/event/0000000002,2023.04.05,06.08.00.add"};

// Shared base of the tests here. It holds no dialog or folder, so each test builds its own and
// nothing carries over from one to the next.
class DrCfgSave : public ::testing::Test {
protected:
    // Pins the local time zone for the length of a test, so that a CTime built from local fields
    // and the text in time.ini mean the same hour on whatever machine runs the tests.
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Presses save; a save that stopped with the dialog open leaves it through EndDialog, so that the
// result tells the two apart.
void Save(CDRCfgDLG& dlg, bool* staysOpen = nullptr) {
    // The click runs the whole save before it returns, including the questions answered by the
    // test's presenter and any nested dialog. That is why handlers for nested dialogs have to be
    // registered before Save is called.
    Click(dlg, IDOK);
    const bool open = IsNewest(dlg);
    // Callers that expect the save to go through leave this out and rely on the dialog's result;
    // the ones that expect a refusal pass it to check the state directly.
    if (staysOpen != nullptr) {
        *staysOpen = open;
    }
    // Without this the dialog would stay open after a refused save and RunDr would have nothing to
    // return. IDCANCEL is used because a save that went through ends with IDOK.
    if (open) {
        dlg.EndDialog(IDCANCEL);
    }
}

// Answers the password dialog of a changed password with text.
void AnswerRepeat(const std::string& text) {
    // Registers the handler and returns at once; the password dialog opens later, during the save.
    // The text is therefore captured by value, since the caller's argument may be gone by then.
    OnNextDialog<CPasswdDLG>([text](CPasswdDLG& repeat) {
        repeat.SetDlgItemText(CPasswdDLG::kIdcPassword, CString::FromUtf8(text));
        repeat.SendMessage(WM_COMMAND, IDOK, 0);
    });
}

// Splits a file into lines at CR LF and drops the line ends. For example "[SET]\r\nRECMOD=1\r\n"
// gives the two entries "[SET]" and "RECMOD=1". A missing file gives an empty list, so comparing
// it with expected lines fails without reading an empty optional.
Strings Lines(const std::optional<std::string>& text) {
    Strings lines;
    if (!text) {
        return lines;
    }
    std::string rest = *text;
    std::size_t end;
    while ((end = rest.find("\r\n")) != std::string::npos) {
        lines.push_back(rest.substr(0, end));
        // Skips the line and both bytes of its CR LF, so the next search starts at the following
        // line. A bare LF is not a separator and stays inside the entry, where a comparison shows
        // it.
        rest.erase(0, end + 2);
    }
    // Whatever follows the last CR LF is reported here and left out of the result. So the last
    // line of set.ini has to end with CR LF too; files written without one are compared as whole
    // text instead.
    EXPECT_TRUE(rest.empty()) << "a line without CR LF: " << rest;
    return lines;
}

// Compares the complete file, so a missing key, an extra key or a changed order fails, not just a
// wrong value. The two models differ in their keys: VT-05 writes PRESIZE1 and SEN1X, for example,
// where VT-13 writes VIDEOQUALITY and SEN3X.
TEST_F(DrCfgSave, SetIniOfEachModelGroupLineByLine) {
    // One save from start to end: the set.ini the folder starts with, the edits made in the open
    // dialog, and the lines expected in set.ini afterwards.
    struct GoldenCase {
        const char* name;
        IniLines ini;
        std::function<void(CDRCfgDLG&)> edit;
        Strings golden;
    };
    // The stored form of the password comes from the same encoder the card code uses, so the
    // expected line follows the encoding and does not repeat a number here.
    const std::string password = std::to_string(EncodeCardPassword(2580));
    const GoldenCase cases[] = {
        {"VT-05 by events at 30 frames per second, 320x240 low quality",
         Vt05Lines(),
         [](CDRCfgDLG& d) {
             // Combo positions are not the stored values. Method 1 is written as RECINGMODE1=2,
             // and frame rate position 2 becomes 30 in both PRERECINT1 and POSTRECINT1.
             Choose(d, CDRCfgDLG::kIdcMethod, 1);
             Choose(d, CDRCfgDLG::kIdcFrameRate, 2);
             // Position 1 of the event time stands for a pair, written as PRERECTIME1=12 and
             // POSTRECTIME1=8.
             Choose(d, CDRCfgDLG::kIdcEventTime, 1);
             Choose(d, CDRCfgDLG::kIdcImageSize, 0);
             Choose(d, CDRCfgDLG::kIdcQuality, 0);
             Choose(d, CDRCfgDLG::kIdcOverwrite, 1);
             Click(d, CDRCfgDLG::kIdcEventBeep);
             Slider(d, 1).SetPos(4);
         },
         {"[SET]",
          "RECINGMODE1=2",
          "PRERECTIME1=12",
          "POSTRECTIME1=8",
          "PRERECINT1=30",
          "POSTRECINT1=30",
          "PRESIZE1=10",
          "POSTSIZE1=10",
          "PREFIELD1=2",
          "POSTFIELD1=2",
          "RECAUDIO=1",
          "ACCSEN=4",
          "ACCSENX=3",
          "ACCSENY=2",
          "ACCSENZ=2",
          "SEN1X=04,00,00,00,00",
          "SEN1Y=03,00,00,00,00",
          "SEN1Z=03,00,00,00,00",
          "RECMOD=1",
          "BEEPRECORD=0",
          "SDFORMAT=1",
          "TRGSET=3",
          "EVENTRECPER=100",
          "[SDINFO]",
          "VERSIONID=2",
          "CODEID=5"}},
        {"VT-13 at 1280x960 and 5 frames per second with parking, easy mode and a password",
         Vt13Lines(),
         [](CDRCfgDLG& d) {
             // On VT-13 the image size has no PRESIZE1 key of its own and shows in PREFIELD1 and
             // POSTFIELD1: position 1 gives 6, where the untouched settings give 4 in the event
             // recording test below.
             Choose(d, CDRCfgDLG::kIdcImageSize, 1);
             // Position 1 is 5 frames per second here, and position 0 is 10, as the format test
             // below reads it back. The positions are not in rising order of rate.
             Choose(d, CDRCfgDLG::kIdcFrameRate, 1);
             Click(d, CDRCfgDLG::kIdcParking);
             // Position 4 is written as PARKFPS=10. The parking box is clicked first, and it shows
             // in the file separately as PARKMODE=1.
             Choose(d, CDRCfgDLG::kIdcParkingRate, 4);
             Click(d, CDRCfgDLG::kIdcRecordAudio);
             // History position 1 becomes GPSRECTIME=168; the settings that leave it alone write
             // 24.
             Choose(d, CDRCfgDLG::kIdcHistory, 1);
             Click(d, CDRCfgDLG::kIdcEasyMode);
             Slider(d, 0).SetPos(7);
             // A changed password opens a second dialog that asks for it again, so the answer has
             // to be in place before the save. Both entries are 2580, which lets the save go on to
             // the confirmation.
             SetText(d, CDRCfgDLG::kIdcPassword, "2580");
             AnswerRepeat("2580");
         },
         {"[SET]",
          "RECINGMODE1=1",
          "PRERECTIME1=10",
          "POSTRECTIME1=10",
          "PRERECINT1=5",
          "POSTRECINT1=5",
          "PREFIELD1=6",
          "POSTFIELD1=6",
          "VIDEOQUALITY=3",
          "RECAUDIO=0",
          "ACCSEN=13",
          "SEN3X=05,00,00,00,00",
          "SEN3Y=05,00,00,00,00",
          "SEN3Z=05,00,00,00,00",
          "RECMOD=2",
          "GPSRECTIME=168",
          "BEEPRECORD=1",
          "SDFORMAT=1",
          "TRGSET=130",
          "PASSWORD=" + password,
          "PARKMODE=1",
          "PARKFPS=10",
          "[SDINFO]",
          "VERSIONID=0",
          "CODEID=13"}},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini);
        // One answer is enough because neither folder holds recordings: the changed method or
        // frame rate brings up no backup or wipe question, just the confirmation.
        AnsweringPresenter prompts({IDYES});
        CDRCfgDLG dlg;
        // RunDr opens the dialog on the folder and calls the function while it is open. The edits
        // and the save therefore work on loaded controls, and the value returned is the one the
        // dialog ended with.
        const INT_PTR result = RunDr(dlg, folder, [&] {
            c.edit(dlg);
            Save(dlg);
        });
        EXPECT_EQ(result, IDOK);
        EXPECT_EQ(prompts.Texts(), Strings{kConfirm});
        EXPECT_EQ(Lines(folder.Read("config/set.ini")), c.golden);
    }
}

// Each case checks three things together: which texts appear and in what order, whether the dialog
// is still open, and what is on disk. A refusal that had already written something would fail on
// the last of these.
TEST_F(DrCfgSave, ChecksAndQuestionsBeforeAnythingIsWritten) {
    // The members after the check have defaults, so a plain case describes a card with no limit on
    // models and names folder mode or a mask just when it needs them.
    struct SaveCase {
        const char* name;
        IniLines ini;
        FolderOptions options;
        // Extra files placed in config before the dialog loads. They decide how the boxes start:
        // with a time.ini or selfadj.ini there the matching box starts ticked, so a single click
        // clears it and the save removes the file.
        std::vector<std::pair<std::string, std::string>> config;
        std::function<void(CDRCfgDLG&)> edit;
        // Answers are used in order, so a plain message in the middle needs one as well, as IDOK
        // does in the backup case. A message that comes last may go without: the password below
        // 1000 shows one text and lists no answer.
        std::vector<int> answers;
        // The complete list of texts shown, questions and messages alike, in order. An additional
        // prompt fails the case as much as a missing one.
        Strings asked;
        bool staysOpen;
        // What the folder holds afterwards; an untouched folder when empty.
        std::function<void(const DrFolder&)> after;
        // 0 runs the dialog on a card, 1 on a folder of copies. Folder mode changes the
        // confirmation text and leaves the recordings alone even when the method changes.
        BYTE folderMode = 0;
        // Limits the models the dialog offers. All bits set offers the usual list, and 0 leaves no
        // model, which refuses the save. The last case passes 0x20, and its VT-13 folder is then
        // saved with CODEID=5.
        DWORD mask = 0xFFFFFFFF;
    };
    // Builds a check for one line of set.ini. It compares whole lines, so "PRERECTIME1=25" would
    // not be satisfied by "PRERECTIME1=250". The line is copied into the returned function, which
    // runs long after this call has ended.
    auto setIniHas = [](const std::string& line) {
        return [line](const DrFolder& f) {
            const Strings lines = Lines(f.Read("config/set.ini"));
            EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
        };
    };
    auto recordingsGone = [](const DrFolder& f) {
        for (const std::string& file : kRecordingFiles) {
            EXPECT_FALSE(f.Exists(file)) << file;
        }
    };
    auto recordingsKept = [](const DrFolder& f) {
        for (const std::string& file : kRecordingFiles) {
            EXPECT_TRUE(f.Exists(file)) << file;
        }
    };
    // The VT-13 settings start with continuous recording, RECINGMODE1=1, so position 1 is a real
    // change and one that makes existing recordings no longer match. That is what brings up the
    // backup and wipe questions on a card.
    auto toEvents = [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcMethod, 1); };
    // A card that already has a password. Emptying the box is then a change that asks for a
    // confirmation of its own before the general one; on a card without a password there would be
    // nothing to clear.
    const IniLines withPassword = Vt13Lines().Set("PASSWORD", std::to_string(EncodeCardPassword(1357)));
    // The pairs of cases sit on both sides of a limit. The ID limit counts characters, not bytes:
    // ten kanji take 30 bytes in UTF-8 and are accepted, while eleven letters take 11 bytes and
    // are refused.
    const SaveCase cases[] = {
        {"a password below 1000",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcPassword, "0123"); },
         {},
         {"パスワードは1000～9999の範囲で入力してください。"},
         true,
         nullptr},
        {"a new password confirmed",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) {
             SetText(d, CDRCfgDLG::kIdcPassword, "2468");
             AnswerRepeat("2468");
         },
         {IDYES},
         {kConfirm},
         false,
         setIniHas("PASSWORD=" + std::to_string(EncodeCardPassword(2468)))},
        {"a new password confirmed as another",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) {
             SetText(d, CDRCfgDLG::kIdcPassword, "2468");
             // One digit off, so the save stops at the mismatch. The general confirmation is not
             // reached, which is why the case lists no answers.
             AnswerRepeat("2469");
         },
         {},
         {"パスワードが間違っています。"},
         true,
         nullptr},
        {"a cleared password, Yes",
         withPassword,
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcPassword, ""); },
         {IDYES, IDYES},
         {"パスワードがクリアされます。\nよろしいですか？", kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_EQ(f.Read("config/set.ini")->find("PASSWORD"), std::string::npos); }},
        {"a cleared password, No",
         withPassword,
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcPassword, ""); },
         {IDNO},
         {"パスワードがクリアされます。\nよろしいですか？"},
         true,
         nullptr},
        {"an ID of 10 letters",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcCardId, "ABCDEFGHIJ"); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_EQ(f.Read("config/sdid.ini"), kBom + "sdid=ABCDEFGHIJ"); }},
        {"an ID of 11 letters",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcCardId, "ABCDEFGHIJK"); },
         {},
         {"SDカードIDは10文字以内で入力してください。"},
         true,
         nullptr},
        {"an ID of 10 kanji",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcCardId, "一二三四五六七八九十"); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_EQ(f.Read("config/sdid.ini"), kBom + "sdid=一二三四五六七八九十"); }},
        {"an ID of 11 kanji",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcCardId, "一二三四五六七八九十一"); },
         {},
         {"SDカードIDは10文字以内で入力してください。"},
         true,
         nullptr},
        {"an ID cleared removes sdid.ini",
         Vt13Lines(),
         {},
         {{"sdid.ini", kBom + "sdid=OLD"}},
         [](CDRCfgDLG& d) { SetText(d, CDRCfgDLG::kIdcCardId, ""); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_FALSE(f.Exists("config/sdid.ini")); }},
        {"an sdid.ini whose ID cannot be read stays",
         Vt13Lines(),
         {},
         {{"sdid.ini", "ID:OLD"}},
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_EQ(f.Read("config/sdid.ini"), "ID:OLD"); }},
        {"the confirmation answered No",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {IDNO},
         {kConfirm},
         true,
         nullptr},
        {"a new method on a card with recordings, Cancel",
         Vt13Lines(),
         {.recordings = true},
         {},
         toEvents,
         {IDYES, IDCANCEL},
         {kConfirm, kBackupQuestion},
         true,
         nullptr},
        {"a new method on a card with recordings, No then Yes",
         Vt13Lines(),
         {.recordings = true},
         {},
         toEvents,
         {IDYES, IDNO, IDYES},
         {kConfirm, kBackupQuestion, kWipeQuestion},
         false,
         [&](const DrFolder& f) {
             // Both halves matter: the recordings have gone and the new method is stored. Either
             // one alone would leave a card whose recordings and settings disagree.
             recordingsGone(f);
             setIniHas("RECINGMODE1=2")(f);
         }},
        {"a new method on a card with recordings, No then No",
         Vt13Lines(),
         {.recordings = true},
         {},
         toEvents,
         {IDYES, IDNO, IDNO},
         {kConfirm, kBackupQuestion, kWipeQuestion},
         true,
         nullptr},
        {"a backup that was not made is said so",
         Vt13Lines(),
         {.recordings = true},
         {},
         [](CDRCfgDLG& d) {
             Choose(d, CDRCfgDLG::kIdcMethod, 1);
             // The handler runs inside the save, after the second Yes. It checks what the dialog
             // was handed and then ends it without starting, so no backup exists. The save says so
             // and still puts the wipe question, which leaves the decision with the user.
             OnNextDialog<CBackupDLG>([](CBackupDLG& backup) {
                 EXPECT_EQ(backup.m_nFamily, 0x20);
                 EXPECT_EQ(backup.m_nModel, 13);
                 EXPECT_EQ(backup.m_bAllMode, 1);
                 backup.EndDialog(IDCANCEL);
             });
         },
         {IDYES, IDYES, IDOK, IDYES},
         {kConfirm, kBackupQuestion, "バックアップは作成されませんでした。", kWipeQuestion},
         false,
         recordingsGone},
        {"folder mode offers no wipe",
         Vt13Lines(),
         {.recordings = true},
         {},
         toEvents,
         {IDYES},
         {kFolderConfirm},
         false,
         [&](const DrFolder& f) {
             // The same change of method that empties a card leaves a folder of copies complete.
             // Just set.ini is rewritten.
             recordingsKept(f);
             setIniHas("RECINGMODE1=2")(f);
         },
         1},
        {"folder mode keeps a stored event time while recording continuously",
         Vt13Lines().Set("RECINGMODE1", "2").Set("PRERECTIME1", "25").Set("POSTRECTIME1", "5"),
         {},
         {},
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcMethod, 0); },
         {IDYES},
         {kFolderConfirm},
         false,
         [&](const DrFolder& f) {
             // The method goes from events to continuous, where the event time plays no part, yet
             // the stored 25 and 5 have to come through the save unchanged and not be replaced by
             // a pair from the combo.
             setIniHas("PRERECTIME1=25")(f);
             setIniHas("POSTRECTIME1=5")(f);
         },
         1},
        {"the date and time to set",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) {
             // The box is ticked before the pickers are set, and the save then writes time.ini.
             // The single digits of the time, 5 and 9, show that the fields are padded to two
             // places, and the date is a leap day.
             Click(d, CDRCfgDLG::kIdcSetDateTime);
             SetPickers(d, CTime(2024, 2, 29, 13, 5, 9));
         },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) {
             // Compared as whole text because this file has no CR LF after its last line, which
             // Lines would report as a failure.
             EXPECT_EQ(f.Read("config/time.ini"), "[SET]\r\nLOCALTIME=2024.02.29;13:05:09");
         }},
        {"the date-time check cleared",
         Vt13Lines(),
         {},
         {{"time.ini", "[SET]\r\nLOCALTIME=2023.04.05;06:07:08"}},
         [](CDRCfgDLG& d) { Click(d, CDRCfgDLG::kIdcSetDateTime); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_FALSE(f.Exists("config/time.ini")); }},
        {"angle detection on",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { Click(d, CDRCfgDLG::kIdcAngleDetection); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_EQ(f.Read("config/selfadj.ini"), ""); }},
        {"angle detection off",
         Vt13Lines(),
         {},
         {{"selfadj.ini", ""}},
         [](CDRCfgDLG& d) { Click(d, CDRCfgDLG::kIdcAngleDetection); },
         {IDYES},
         {kConfirm},
         false,
         [](const DrFolder& f) { EXPECT_FALSE(f.Exists("config/selfadj.ini")); }},
        // The model combo is put back, and the save that follows finds nothing changed.
        {"a model chosen without the button",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) {
             // Moves the combo without the change that the button carries out, so the dialog shows
             // one model while its settings still belong to another.
             settings_test::ComboOf(d, CDRCfgDLG::kIdcModel).SetCurSel(0);
             // This first save is the one that gets refused with the message. The Save after the
             // edit function then ends the dialog with IDOK, so the case expects staysOpen to be
             // false and the folder untouched.
             Click(d, IDOK);
             EXPECT_TRUE(IsNewest(d));
             // Position 4 is VT-13, the model the card was loaded with; position 0, chosen above,
             // is VT-05.
             EXPECT_EQ(Selected(d, CDRCfgDLG::kIdcModel), 4);
         },
         {},
         {"VT-05用に記録設定を変更する場合は\n「機種変更を実行」ボタンを押して機種を変更してください。"},
         false,
         nullptr},
        {"no model offered",
         Vt13Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcQuality, 0); },
         {},
         {"設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。"},
         true,
         nullptr,
         0,
         0},
        {"a VT-06/07 card is always written",
         Vt06Lines(),
         {.withoutSetIni = true},
         {},
         [](CDRCfgDLG&) {},
         {IDYES},
         {kConfirm},
         false,
         setIniHas("CODEID=6")},
        {"VT-06 changed to VT-13 makes the sound folders",
         Vt06Lines(),
         {},
         {},
         [](CDRCfgDLG& d) { ChangeModel(d, 4); },
         {IDYES},
         {kConfirm},
         false,
         [&](const DrFolder& f) {
             // The VT-06 folder started without sound folders. They are made as part of the save
             // and not when the model is changed in the dialog.
             EXPECT_TRUE(fs::is_directory(f.root + "/audio/normal"));
             EXPECT_TRUE(fs::is_directory(f.root + "/audio/event"));
             setIniHas("CODEID=13")(f);
         }},
        {"VT-13 with recordings changed to VT-05 loses its sound folders",
         Vt13Lines(),
         {.audioFolders = true, .recordings = true},
         {},
         [](CDRCfgDLG& d) { ChangeModel(d, 0); },
         {IDYES, IDNO, IDYES},
         {kConfirm, kBackupQuestion, kWipeQuestion},
         false,
         [&](const DrFolder& f) {
             recordingsGone(f);
             // The parent folder goes as well, not just the two folders inside it. This works
             // because the wipe has emptied them first; the next case shows what happens when it
             // has not.
             EXPECT_FALSE(f.Exists("audio"));
             setIniHas("CODEID=5")(f);
         }},
        {"a folder of copies of VT-13 saved as VT-05 keeps its sound recordings",
         Vt13Lines(),
         {.audioFolders = true, .recordings = true},
         {},
         [](CDRCfgDLG&) {},
         {IDYES},
         {kFolderConfirm, "次のフォルダを削除できませんでした。\n中に残っているファイルを確認してください。\n"
                          "audio/normal\naudio/event\naudio\n"},
         true,
         [&](const DrFolder& f) {
             // set.ini comes before the sound folders in the save, so it already says VT-05 when
             // the removal fails. A folder that still holds files is not removed: the message
             // names all three, the dialog stays open and the sound files are still there.
             recordingsKept(f);
             for (const std::string& file : kSoundFiles) {
                 EXPECT_TRUE(f.Exists(file)) << file;
             }
             setIniHas("CODEID=5")(f);
         },
         1,
         0x20},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(c.ini, c.options);
        // These files go in before the snapshot is taken, so they count as part of the untouched
        // folder in the cases that expect no change.
        for (const auto& [name, bytes] : c.config) {
            folder.WriteConfig(name, bytes);
        }
        // Taken before the dialog opens, so that merely loading the settings is covered too: a
        // write made while opening would show up in the comparison.
        const std::string before = folder.Snapshot();
        AnsweringPresenter prompts(std::deque<int>(c.answers.begin(), c.answers.end()));
        CDRCfgDLG dlg;
        bool open = false;
        const INT_PTR result = RunDr(
            dlg, folder,
            [&] {
                c.edit(dlg);
                Save(dlg, &open);
            },
            c.folderMode, c.mask);
        EXPECT_EQ(prompts.Texts(), c.asked);
        EXPECT_EQ(open, c.staysOpen);
        // Save closes a dialog that stayed open with IDCANCEL, so the result has to agree with the
        // open flag. A mismatch would mean that the dialog ended by another route.
        EXPECT_EQ(result, c.staysOpen ? IDCANCEL : IDOK);
        if (c.after) {
            c.after(folder);
        } else {
            // A case without a check of its own expects the folder to be identical afterwards.
            // That holds for the refused saves and also for the one that ends with IDOK because
            // nothing had changed.
            EXPECT_EQ(folder.Snapshot(), before);
        }
    }
}

// A save without a change ends at once and writes nothing, even where nothing could be written.
TEST_F(DrCfgSave, NothingChangedWritesNothingEvenOnAReadOnlyMount) {
    // A made-up device tree stands in for the system's, so that the folder can appear as a mounted
    // card without any hardware or mount rights.
    fixtures::TempDir system;
    fixtures::SysfsTree tree(system.path());
    DrFolder folder(Vt13Lines(), {.audioFolders = true, .recordings = true});
    tree.AddDisk("sdc", 8, 32, 1u << 20, true);
    // The partition starts at sector 8192 and takes the rest of the disk: 1048576 - 8192 = 1040384
    // sectors. Its number 8:33 has to be the one given to the mount, since that is what ties the
    // folder to this device.
    tree.AddPartition("sdc", "sdc1", 8, 33, 1, 8192, (1u << 20) - 8192);
    tree.AddMount(folder.root, 8, 33, "vfat", "/dev/sdc1", true);
    const std::string before = folder.Snapshot();
    // Runs once with the default roots and once with the tree where the folder is mounted
    // read-only. The second pass shows that the search for changes comes before the write-protect
    // check, since no message appears there either.
    for (const SystemRoots& roots : {SystemRoots{}, tree.Roots()}) {
        AnsweringPresenter prompts;
        CDRCfgDLG dlg(roots);
        EXPECT_EQ(RunDr(dlg, folder, [&] { Save(dlg); }), IDOK);
        EXPECT_TRUE(prompts.Texts().empty());
    }
    EXPECT_EQ(folder.Snapshot(), before);
}

// The whole save on a VT-13 folder with recordings: continuous recording becomes event recording,
// no backup, the recordings go; set.ini holds the new settings, the side files their bytes, and
// the folder reads back as a VT-13 card without recordings.
TEST_F(DrCfgSave, EventRecordingOnACardWithRecordings) {
    DrFolder folder(Vt13Lines(), {.audioFolders = true});
    {
        // Adds recordings through the card fixture to a folder that started with empty sound
        // folders. The inner block ends the fixture before the dialog works on the files.
        fixtures::FileCardFolder recorder(folder.root);
        fixtures::AddTwoRecordingsTwoEventsAndALog(recorder);
    }
    // A foreign file among the recordings, which the wipe has to leave alone. The temporary stream
    // is closed at the end of the statement, so the text is on disk before the dialog opens.
    std::ofstream(folder.root + "/ch1/normal/readme.txt") << "not a recording";
    // The folder was read before the recordings were added, so it has to be read again for the
    // dialog to know about them.
    folder.Detect();
    // Stops the test early if the recordings are not seen: the backup and wipe questions in the
    // script would then not come, and the failures further down would hide the cause.
    ASSERT_EQ(HasRecordingFiles(folder.data), 1);
    fixtures::PromptScript script;
    // Ties each answer to the text it belongs to, so a question in another place cannot pick up an
    // answer meant for a different one.
    script.Expect(kConfirm, IDYES).Expect(kBackupQuestion, IDNO).Expect(kWipeQuestion, IDYES);
    CDRCfgDLG dlg;
    const INT_PTR result = RunDr(dlg, folder, [&] {
        Choose(dlg, CDRCfgDLG::kIdcMethod, 1);
        // Position 3 of the event time is the pair 18 and 12, found in PRERECTIME1 and
        // POSTRECTIME1 below.
        Choose(dlg, CDRCfgDLG::kIdcEventTime, 3);
        Click(dlg, CDRCfgDLG::kIdcSetDateTime);
        SetPickers(dlg, CTime(2024, 2, 29, 13, 5, 9));
        SetText(dlg, CDRCfgDLG::kIdcCardId, "車両A-01");
        Save(dlg);
    });
    EXPECT_EQ(result, IDOK);
    // Values that were not edited are written out again with the rest. There is no PASSWORD line
    // because none was stored or entered.
    EXPECT_EQ(Lines(folder.Read("config/set.ini")), (Strings{"[SET]",
                                                             "RECINGMODE1=2",
                                                             "PRERECTIME1=18",
                                                             "POSTRECTIME1=12",
                                                             "PRERECINT1=15",
                                                             "POSTRECINT1=15",
                                                             "PREFIELD1=4",
                                                             "POSTFIELD1=4",
                                                             "VIDEOQUALITY=3",
                                                             "RECAUDIO=1",
                                                             "ACCSEN=8",
                                                             "SEN3X=05,00,00,00,00",
                                                             "SEN3Y=05,00,00,00,00",
                                                             "SEN3Z=05,00,00,00,00",
                                                             "RECMOD=2",
                                                             "GPSRECTIME=24",
                                                             "BEEPRECORD=1",
                                                             "SDFORMAT=1",
                                                             "TRGSET=130",
                                                             "PARKMODE=0",
                                                             "PARKFPS=15",
                                                             "[SDINFO]",
                                                             "VERSIONID=0",
                                                             "CODEID=13"}));
    for (const char* folderName : {"ch1/normal", "ch1/event", "audio/normal", "audio/event", "log"}) {
        // The iterator throws when a folder does not exist, so the loop also shows that the wipe
        // empties the folders and keeps them. An empty folder passes without a check in the body.
        for (const auto& entry : fs::directory_iterator(folder.root + "/" + folderName)) {
            EXPECT_EQ(entry.path().filename(), "readme.txt") << entry.path();
        }
    }
    EXPECT_EQ(folder.Read("config/time.ini"), "[SET]\r\nLOCALTIME=2024.02.29;13:05:09");
    EXPECT_EQ(folder.Read("config/sdid.ini"), kBom + "sdid=車両A-01");
    // A fresh object with nothing cached, so the model and the counts come from what the save left
    // on disk. The readme.txt still in ch1/normal must not be counted as a recording.
    CFileCardData reread;
    reread.SetSource(1, CString::FromUtf8(folder.root));
    ASSERT_TRUE(reread.DetectCard());
    EXPECT_EQ(reread.GetModelNumber(), 13);
    EXPECT_EQ(reread.ScanSource(0), 1);
    EXPECT_EQ(reread.GetNormalCount(), 0);
    EXPECT_EQ(reread.GetEventCount(), 0);
    EXPECT_EQ(reread.GetLogCount(), 0);
}

// The backup offered before the wipe takes every recording of the card, ticked in the main
// window's list or not: all mode, whose copy holds each recording, sound and log file the wipe
// then deletes.
TEST_F(DrCfgSave, TheBackupBeforeTheWipeTakesEveryRecording) {
    DrFolder folder(Vt13Lines(), {.audioFolders = true});
    {
        fixtures::FileCardFolder recorder(folder.root);
        fixtures::AddTwoRecordingsTwoEventsAndALog(recorder);
    }
    folder.Detect();
    CSourceInfo info;
    ASSERT_EQ(info.ClassifySource(CString::FromUtf8(folder.root)), 1);
    CCardReader reader;
    // Fills the lists of recordings with the same kind of job that reads a source into the main
    // window. The entries have to exist before one of them can be ticked.
    const CProgressJobSetup setup = CProgressJobSetup::SetupListReadFromSource(folder.data, info, reader);
    ASSERT_EQ(folder.data.RunJob(setup.jobType, setup.family), 1);
    // Two of each are needed for the test to mean anything: with one ticked, a backup that
    // followed the ticks would come out smaller than the full set.
    ASSERT_EQ(folder.data.GetNormalCount(), 2);
    ASSERT_EQ(folder.data.GetEventCount(), 2);
    // The main window's list has one continuous recording ticked.
    folder.data.SetNormalEntryFlags(0, 1);
    // Holds file names without their folders, because the backup need not use the card's layout. A
    // multiset keeps a name that occurs in several folders as often as it occurs, so a lost copy
    // still shows.
    std::multiset<std::string> recorded;
    for (const auto& entry : fs::recursive_directory_iterator(folder.root)) {
        // The first part of the relative path decides: "config/set.ini" begins with "config" and
        // is left out, since the wipe deletes recordings, sound and logs but not the settings.
        if (entry.is_regular_file() && *fs::relative(entry.path(), folder.root).begin() != "config") {
            recorded.insert(entry.path().filename().string());
        }
    }
    const std::string out = folder.dir.file("backups");
    fs::create_directories(out);
    // In order: the confirmation, the offer of a backup, the message that the backup is complete,
    // and the wipe.
    AnsweringPresenter prompts({IDYES, IDYES, IDOK, IDYES});
    // Both start with the value that fails the checks below, so a backup dialog that did not open
    // cannot pass unnoticed.
    int allMode = -1;
    bool listsEnabled = true;
    CDRCfgDLG dlg;
    const INT_PTR result = RunDr(dlg, folder, [&] {
        Choose(dlg, CDRCfgDLG::kIdcMethod, 1);
        OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
            allMode = backup.m_bAllMode;
            // The lists are disabled in all mode, so the ticks from the main window cannot narrow
            // down what is copied.
            listsEnabled = backup.GetDlgItem(CBackupDLG::kIdcNormalList)->IsWindowEnabled();
            test_progress::TypeInto(backup, CBackupDLG::kIdcDestination, out);
            backup.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
            // If the start is refused the backup dialog is still the newest one and would keep the
            // save waiting. Closing it lets the test go on to fail on the prompts and files.
            if (IsNewest(backup)) {
                backup.EndDialog(IDCANCEL); // Start refused
            }
        });
        Save(dlg);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(prompts.Texts(), (Strings{kConfirm, kBackupQuestion, "完了しました", kWipeQuestion}));
    EXPECT_EQ(allMode, 1);
    EXPECT_FALSE(listsEnabled);
    std::multiset<std::string> backedUp;
    for (const auto& entry : fs::recursive_directory_iterator(out)) {
        if (entry.is_regular_file()) {
            backedUp.insert(entry.path().filename().string());
        }
    }
    // The copy of the recorder's settings goes with them.
    EXPECT_EQ(backedUp.erase("set.ini"), 1u);
    // With set.ini taken out, the names have to agree in both directions: nothing the wipe deletes
    // is missing from the backup, and nothing unexpected was added.
    EXPECT_EQ(backedUp, recorded);
    // The wipe came after the backup.
    EXPECT_TRUE(fs::is_empty(folder.root + "/ch1/normal"));
    EXPECT_TRUE(fs::is_empty(folder.root + "/log"));
}

// What cannot be written is named, nothing is deleted, and the dialog stays open.
TEST_F(DrCfgSave, AFailedWriteIsNamedAndKeepsEveryRecording) {
    // Describes an obstacle, the edit that makes the save run into it, and the prompts up to the
    // message that names the file. That message is the last text, so it has no entry among the
    // answers.
    struct FailCase {
        const char* name;
        // Puts the obstacle in place.
        std::function<void(DrFolder&)> block;
        std::function<void(CDRCfgDLG&)> edit;
        std::vector<int> answers;
        Strings asked;
    };
    const FailCase cases[] = {
        {"config is a plain file",
         [](DrFolder& f) {
             // With a plain file in place of the folder, no path below config can be opened, which
             // is reported as not found. The wipe has already been agreed to by then, so
             // recordings that survive show that set.ini is written before they are deleted.
             fs::remove_all(f.root + "/config");
             std::ofstream(f.root + "/config") << "not a folder";
         },
         [](CDRCfgDLG& d) { Choose(d, CDRCfgDLG::kIdcMethod, 1); },
         {IDYES, IDNO, IDYES},
         {kConfirm, kBackupQuestion, kWipeQuestion,
          "config\\set.iniを書き込めませんでした。\n" + std::string(StatusText(SysStatus::NotFound))}},
        {"time.ini is a folder",
         [](DrFolder& f) { fs::create_directories(f.root + "/config/time.ini"); },
         [](CDRCfgDLG& d) { Click(d, CDRCfgDLG::kIdcSetDateTime); },
         {IDYES},
         {kConfirm,
          "config\\time.iniを書き込めませんでした。\n" + std::string(StatusText(SysStatus::Other))}},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.name);
        DrFolder folder(Vt13Lines(), {.audioFolders = true, .recordings = true});
        // Runs after the folder has been built from good settings, because the obstacle may remove
        // the config folder that was just filled.
        c.block(folder);
        AnsweringPresenter prompts(std::deque<int>(c.answers.begin(), c.answers.end()));
        CDRCfgDLG dlg;
        bool open = false;
        EXPECT_EQ(RunDr(dlg, folder,
                        [&] {
                            c.edit(dlg);
                            Save(dlg, &open);
                        }),
                  IDCANCEL);
        EXPECT_TRUE(open);
        EXPECT_EQ(prompts.Texts(), c.asked);
        // Holds for both cases, though just the first had permission to wipe. A failed write must
        // not cost any of the listed recordings.
        for (const std::string& file : kRecordingFiles) {
            EXPECT_TRUE(folder.Exists(file)) << file;
        }
    }
}

// A folder whose mount the mount table marks read-only: the write-protect message, and not a byte
// of the folder changes.
TEST_F(DrCfgSave, AReadOnlyMountIsWriteProtected) {
    fixtures::TempDir system;
    fixtures::SysfsTree tree(system.path());
    DrFolder folder(Vt13Lines(), {.audioFolders = true, .recordings = true});
    // The same device as in the test with nothing changed. There the save ends without looking at
    // the mount; here an edit makes the write protection count.
    tree.AddDisk("sdc", 8, 32, 1u << 20, true);
    tree.AddPartition("sdc", "sdc1", 8, 33, 1, 8192, (1u << 20) - 8192);
    tree.AddMount(folder.root, 8, 33, "vfat", "/dev/sdc1", true);
    const std::string before = folder.Snapshot();
    AnsweringPresenter prompts;
    CDRCfgDLG dlg(tree.Roots());
    bool open = false;
    EXPECT_EQ(RunDr(dlg, folder,
                    [&] {
                        // A change is needed to get as far as the check: an unedited dialog would
                        // end with IDOK and show no message.
                        Choose(dlg, CDRCfgDLG::kIdcMethod, 1);
                        Save(dlg, &open);
                    }),
              IDCANCEL);
    EXPECT_TRUE(open);
    // This is the only text, so the write protection is found before the confirmation and the user
    // is not asked about a save that cannot happen.
    EXPECT_EQ(prompts.Texts(), Strings{kWriteProtected});
    EXPECT_EQ(folder.Snapshot(), before);
}

// VT-13 to VT-05 and back gives every value back; VT-06 changed to VT-13 and saved gets the three
// sound folders.
TEST_F(DrCfgSave, AModelChangeAndBackRestoresEveryValue) {
    // Almost every value is moved off its usual setting. A model change that fell back to
    // defaults, or to what VT-05 can express, would then show up as a difference.
    DrFolder folder(Vt13Lines()
                        .Set("RECINGMODE1", "2")
                        .Set("PREFIELD1", "6")
                        .Set("POSTFIELD1", "6")
                        .Set("VIDEOQUALITY", "2")
                        .Set("RECMOD", "1")
                        .Set("PRERECTIME1", "20")
                        .Set("POSTRECTIME1", "10")
                        .Set("RECAUDIO", "0")
                        .Set("BEEPRECORD", "0")
                        .Set("ACCSEN", "9")
                        .Set("SEN3X", "02,00,00,00,00")
                        .Set("SEN3Y", "06,00,00,00,00")
                        .Set("SEN3Z", "08,00,00,00,00")
                        .Set("GPSRECTIME", "480")
                        .Set("SDFORMAT", "0")
                        .Set("PASSWORD", std::to_string(EncodeCardPassword(9876))),
                    {.audioFolders = true});
    folder.WriteConfig("sdid.ini", kBom + "sdid=BUS-3");
    const std::string before = folder.Snapshot();
    AnsweringPresenter prompts;
    CDRCfgDLG dlg;
    const INT_PTR result = RunDr(dlg, folder, [&] {
        // Read before the first model change, as the reference for the comparison after the round
        // trip. The slider positions are taken separately on the next line, so both views of the
        // settings are covered.
        const DWORD loaded = dlg.PackedSettingWord();
        const std::vector<int> positions = Positions(dlg);
        // Position 0 is VT-05, position 4 is VT-13 again. The settings have to survive the stay at
        // a model whose set.ini has other keys, such as no GPSRECTIME.
        ChangeModel(dlg, 0);
        ChangeModel(dlg, 4);
        EXPECT_EQ(dlg.PackedSettingWord(), loaded);
        EXPECT_EQ(Positions(dlg), positions);
        EXPECT_TRUE(settings_test::Checked(dlg, CDRCfgDLG::kIdcEasyMode));
        // The box shows the password in its plain form, although set.ini holds the encoded number.
        EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcPassword), "9876");
        EXPECT_EQ(Text(dlg, CDRCfgDLG::kIdcCardId), "BUS-3");
        // Nothing is left to save: the dialog ends without a question and without a write.
        Save(dlg);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(folder.Snapshot(), before);

    // A second folder and dialog, independent of the first: this time the model change is kept and
    // saved, so one confirmation is expected.
    DrFolder vt06(Vt06Lines());
    AnsweringPresenter answers({IDYES});
    CDRCfgDLG second;
    EXPECT_EQ(RunDr(second, vt06,
                    [&] {
                        ChangeModel(second, 4);
                        Save(second);
                    }),
              IDOK);
    for (const char* made : {"audio", "audio/normal", "audio/event"}) {
        EXPECT_TRUE(fs::is_directory(vt06.root + "/" + made)) << made;
    }
    // Reads the folder again, so the model comes from the saved files and not from what was known
    // before the save.
    vt06.Detect();
    EXPECT_EQ(vt06.data.GetModel(), 13);
}

// The dialog gets no device tree here, so the temporary folder does not count as a mounted card.
// Both buttons then show the no-card message and end the dialog by themselves.
TEST_F(DrCfgSave, FormatAndDeleteWithoutACardCloseTheDialog) {
    for (int button : {CDRCfgDLG::kIdcFormat, CDRCfgDLG::kIdcDeleteData}) {
        SCOPED_TRACE(button);
        DrFolder folder(Vt13Lines());
        AnsweringPresenter prompts;
        CDRCfgDLG dlg;
        bool ended = false;
        EXPECT_EQ(RunDr(dlg, folder,
                        [&] {
                            Click(dlg, button);
                            ended = dlg.IsEnding();
                            // Ends a dialog that wrongly stayed open, so the test does not hang.
                            // IDOK differs from the expected IDCANCEL, so the failure still shows
                            // in the result.
                            if (!ended) {
                                dlg.EndDialog(IDOK);
                            }
                        }),
                  IDCANCEL);
        EXPECT_TRUE(ended);
        EXPECT_EQ(prompts.Texts(), Strings{kNoCard});
    }
}

// The card's mount on a device with a medium, as the format and delete buttons need it.
struct MountedFolder {
    // Builds the folder from the arguments and then mounts it in the tree. Unlike the read-only
    // tests, the mount is left writable and the disk gets an image as its medium.
    explicit MountedFolder(const IniLines& ini, const FolderOptions& options = {}) : folder(ini, options) {
        tree.AddDisk("sdc", 8, 32, 1u << 20, true);
        tree.AddPartition("sdc", "sdc1", 8, 33, 1, 8192, (1u << 20) - 8192);
        // The image is as large as the disk entry says: 1048576 sectors of 512 bytes make
        // 536870912 bytes. The two sizes have to be changed together.
        tree.AddDeviceImage("sdc", std::uint64_t(1u << 20) * 512);
        tree.AddMount(folder.root, 8, 33, "vfat", "/dev/sdc1");
    }
    // Members are initialised in the order they are declared, and the tree takes its path from
    // this directory, so it has to stay above the tree.
    fixtures::TempDir system;
    fixtures::SysfsTree tree{system.path()};
    DrFolder folder;
};

TEST_F(DrCfgSave, AFormatHandsTheSettingsOverAndReadsTheCardAgain) {
    MountedFolder card(Vt13Lines());
    AnsweringPresenter prompts;
    CDRCfgDLG dlg(card.tree.Roots());
    bool handed = false;
    RunDr(dlg, card.folder, [&] {
        // An edit that is not saved, so the dialog's settings and the card's differ when the
        // format dialog receives both.
        Choose(dlg, CDRCfgDLG::kIdcMethod, 1);
        OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
            handed = true;
            EXPECT_EQ(format.m_strDrivePath.ToUtf8(), card.folder.root);
            EXPECT_EQ(format.m_nModelNumber, 13);
            EXPECT_EQ(format.m_nCardState, 2);
            EXPECT_EQ(format.m_bCallerSettings, 1);
            // The settings screen's values, and the card's own to keep.
            EXPECT_EQ(format.m_target.setIni.RECINGMODE1, 2);
            // The card's copy still says continuous, although the screen was switched to events.
            // Mixing up the two would hand over the same value twice.
            EXPECT_EQ(format.m_card.setIni.RECINGMODE1, 1);
            // The formatted card holds the recorder's defaults, recording by events at 10.
            card.folder.WriteConfig("set.ini",
                                    Vt13Lines().Set("RECINGMODE1", "2").Set("PRERECINT1", "10").Text());
            // IDOK reports a completed format, and on that the settings dialog reads the card
            // again. The new set.ini therefore has to be in place before this line.
            format.EndDialog(IDOK);
        });
        Click(dlg, CDRCfgDLG::kIdcFormat);
        // The method alone would prove little, since the edit had already chosen position 1. The
        // frame rate was not touched in the dialog, so position 0, which is 10 frames per second,
        // can only come from the rewritten set.ini.
        EXPECT_EQ(Selected(dlg, CDRCfgDLG::kIdcMethod), 1);
        EXPECT_EQ(Selected(dlg, CDRCfgDLG::kIdcFrameRate), 0);
        // The card's settings are the loaded ones now: nothing to ask on Cancel.
        Click(dlg, IDCANCEL);
        EXPECT_TRUE(dlg.IsEnding());
    });
    // The checks inside the handler count for nothing if the format dialog did not open, so this
    // makes sure that they ran.
    EXPECT_TRUE(handed);
    EXPECT_TRUE(prompts.Texts().empty());
}

TEST_F(DrCfgSave, ADataDeleteReadsTheCardAgainAndDropsTheEdits) {
    MountedFolder card(Vt13Lines(), {.audioFolders = true, .recordings = true});
    AnsweringPresenter prompts;
    CDRCfgDLG dlg(card.tree.Roots());
    RunDr(dlg, card.folder, [&] {
        // Gives the dialog an unsaved change. The card itself has quality position 1, which is how
        // the check below tells a fresh read from a kept edit.
        Choose(dlg, CDRCfgDLG::kIdcQuality, 0);
        // Ticks the delete box and presses execute, as a user would. The deletion runs inside the
        // message call, so the files are gone when the settings dialog takes over again.
        OnNextDialog<CSDDataDelDLG>([](CSDDataDelDLG& erase) {
            EXPECT_EQ(erase.m_nFamily, 0x20);
            erase.CheckDlgButton(CSDDataDelDLG::kIdcDelete, 1);
            erase.SendMessage(WM_COMMAND, CSDDataDelDLG::kIdcExecute, 0);
        });
        Click(dlg, CDRCfgDLG::kIdcDeleteData);
        EXPECT_EQ(Selected(dlg, CDRCfgDLG::kIdcQuality), 1);
        // Ends the dialog directly and not through the cancel button, so no question about unsaved
        // changes could add to the prompts checked below.
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(prompts.Texts(), (Strings{"録画データの削除を行います。\nよろしいですか？",
                                        "録画データの削除が完了しました。"}));
    for (const std::string& file : kRecordingFiles) {
        EXPECT_FALSE(card.folder.Exists(file)) << file;
    }
}

} // namespace

} // namespace dr_cfg_dlg_save_tests
