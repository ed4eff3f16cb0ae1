// The FN family's settings dialog's buttons that work through other dialogs: the format and the
// data delete with what they are handed and how the dialog takes the card again (or hands it to
// the family the card now belongs to), the backup, the standby schedule and the person detection.
#include "tests/settings/dct_test_support.h"
#include "tests/settings/families/fn_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "cardformat/format_block_fields.h"
#include "platform/core/app_messages.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"
#include "settings/rw_schedule_dlg.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <filesystem>
#include <memory>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace fn_cfg_buttons_tests {

namespace {

using namespace fn_test;
using namespace settings_test;
using fixtures::Bytes;
using D = CQLFNCfgDLG;

const std::string kNotRead = "SDカードの設定を読み込めませんでした。\n記録設定を終了します。";
constexpr INT_PTR kSourceRemoved = 2306;

class FNCfgButtons : public ::testing::Test {
protected:
    FNCfgButtons() { test_progress::EnsureQtApplication(); }
};

// Writes the management area of another card of the same size into card, as a format for
// another model would have left it.
void Reformat(FNCard& card, const FNSettings& settings, std::uint8_t subBlocks) {
    FNCard other(settings, With([&](auto& o) { o.subBlocks = subBlocks; }));
    for (std::uint32_t i = 0; i <= subBlocks; ++i) {
        fixtures::WriteImageSector(card.card.path(), card.P() + i, other.Sector(other.P() + i));
        fixtures::WriteImageSector(card.card.path(), card.E() - i, other.Sector(other.E() - i));
    }
}

TEST_F(FNCfgButtons, TheFormatIsHandedTheScreensSettingsAndTheCardsCounters) {
    for (const BYTE listsLoaded : {0, 1}) {
        SCOPED_TRACE(listsLoaded);
        FNSettings s;
        s.model = 62;
        s.volume = 1;
        FNCard card(s, With([](auto& o) { o.subBlocks = 2; }));
        AnsweringPresenter prompts;
        D dlg;
        FNLaunch launch;
        launch.listsLoaded = listsLoaded;
        bool seen = false;
        const INT_PTR result = RunFN(
            dlg, card,
            [&] {
                Choose(dlg, D::kVolume, 3);
                Choose(dlg, D::kOutput, 2);
                test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
                    seen = true;
                    EXPECT_EQ(format.m_strDrivePath.ToUtf8(), card.card.path());
                    EXPECT_EQ(format.m_nModelNumber, 62);
                    EXPECT_EQ(format.m_bCallerSettings, 1);
                    // As many sub-blocks as the model has, named by the block the format writes.
                    EXPECT_EQ(format.m_nSubBlocks, 1);
                    EXPECT_EQ(format.m_target.subBlocks.size(), 1u);
                    EXPECT_EQ(format.m_target.block.GetValue(FormatField::subBlockCount), 1u);
                    // The screen's settings, not the card's.
                    EXPECT_EQ(format.m_target.block.GetByte79(), 12);
                    EXPECT_EQ(format.m_target.block.GetModelNumber(), 62);
                    // The card's counters go along when its lists are loaded.
                    EXPECT_EQ(format.m_bCountersSet, listsLoaded);
                    // The main camera's picture output as the load reads it, and no person
                    // detection for a model without it.
                    EXPECT_EQ(format.m_target.block.GetByte338(), 3);
                    Bytes sector(512, 0);
                    format.m_target.block.Serialize(sector, 0);
                    EXPECT_EQ(fixtures::PeekU8(sector, 290), 0);
                    EXPECT_EQ(fixtures::PeekU16(sector, 288), 0);
                    format.EndDialog(IDCANCEL);
                });
                Click(dlg, D::kIdcFormat);
                EXPECT_TRUE(IsNewest(dlg));
                dlg.EndDialog(IDCANCEL);
            },
            launch);
        EXPECT_TRUE(seen);
        EXPECT_EQ(result, IDCANCEL);
    }
}

// After a format: the card's own settings again (with the next save wiping), another family's
// dialog, or the end of the dialog.
TEST_F(FNCfgButtons, AfterAFormatTheCardIsTakenAgainByItsFamily) {
    struct Case {
        const char* what;
        BYTE listsLoaded;
        std::function<void(FNCard&)> format; // what the format left on the card
        INT_PTR formatResult;
        INT_PTR result;        // the dialog's result; kLeftOpen: it stayed open
        std::string modelName; // the model shown after a reload
        std::vector<std::string> texts;
        bool handedToFirstFamily;
    };
    FNSettings wlm62;
    wlm62.model = 62;
    FNSettings zmq15;
    zmq15.model = 15;
    const Case cases[] = {
        {"WLM-62: reloaded, the next save wipes",
         0,
         [&](FNCard& c) { Reformat(c, wlm62, 1); },
         IDOK,
         kLeftOpen,
         "WLM-62",
         {},
         false},
        {"ZMQ-15: the first family's dialog",
         0,
         [&](FNCard& c) { Reformat(c, zmq15, 0); },
         IDOK,
         IDCANCEL,
         "",
         {},
         true},
        {"the lists loaded: the window takes the card",
         1,
         [&](FNCard& c) { Reformat(c, wlm62, 1); },
         IDOK,
         IDCANCEL,
         "",
         {},
         false},
        {"a card whose settings cannot be read",
         0,
         [](FNCard& c) {
             fixtures::WriteImageSector(c.card.path(), c.P(), fixtures::MakeBytes(512, 0));
             fixtures::WriteImageSector(c.card.path(), c.E(), fixtures::MakeBytes(512, 0));
         },
         IDOK,
         IDCANCEL,
         "",
         {kNotRead},
         false},
        {"the format told to close", 0, [](FNCard&) {}, kSourceRemoved, IDCANCEL, "", {}, false},
        {"the format cancelled", 0, [](FNCard&) {}, IDCANCEL, kLeftOpen, "WLM-52", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNCard card(FNSettings{});
        CapturedFamily first(CfgFamily::firstCard);
        AnsweringPresenter prompts;
        D dlg;
        FNLaunch launch;
        launch.listsLoaded = c.listsLoaded;
        std::string modelName;
        bool wipes = false;
        const INT_PTR result = RunFN(
            dlg, card,
            [&] {
                test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
                    c.format(card);
                    format.EndDialog(c.formatResult);
                });
                Click(dlg, D::kIdcFormat);
                if (IsNewest(dlg)) {
                    modelName = test_progress::ItemText(dlg, D::kIdcModelName);
                    wipes = dlg.IsDeleteRecordingsOnSave();
                }
            },
            launch);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(modelName, c.modelName);
        EXPECT_EQ(wipes, c.modelName == "WLM-62");
        EXPECT_EQ(first.launches.size(), c.handedToFirstFamily ? 1u : 0u);
        if (c.handedToFirstFamily && !first.launches.empty()) {
            EXPECT_EQ(first.launches[0].modelNumber, 15);
        }
    }
}

TEST_F(FNCfgButtons, TheDataDeleteIsHandedTheCardAndItsWipeReachesTheNextSave) {
    for (const BYTE wiped : {0, 1}) {
        SCOPED_TRACE(wiped);
        FNCard card(FNSettings{}, With([](auto& o) { o.subBlocks = 2; }));
        AnsweringPresenter prompts;
        D dlg;
        bool wipes = !wiped;
        const INT_PTR result = RunFN(dlg, card, [&] {
            test_progress::OnNextDialog<CSDDataDelDLG>([&](CSDDataDelDLG& erase) {
                EXPECT_EQ(erase.m_nSubBlocks, 2);
                EXPECT_EQ(erase.m_nFamily, 0x10);
                EXPECT_EQ(erase.m_nModelNumber, 52);
                EXPECT_EQ(erase.m_pData, &card.data);
                erase.m_bWiped = wiped;
                erase.EndDialog(IDOK);
            });
            Click(dlg, D::kIdcDeleteData);
            ASSERT_TRUE(IsNewest(dlg));
            wipes = dlg.IsDeleteRecordingsOnSave();
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(wipes, wiped != 0);
        EXPECT_TRUE(prompts.Texts().empty());
    }
}

TEST_F(FNCfgButtons, WithoutTheCardTheButtonsSaySoAndEndTheDialog) {
    for (const int button : {D::kIdcFormat, D::kIdcDeleteData, D::kIdcBackup}) {
        SCOPED_TRACE(button);
        FNCard card(FNSettings{}, With([](auto& o) { o.newerLogs = true; }));
        AnsweringPresenter prompts;
        D dlg;
        const INT_PTR result = RunFN(dlg, card, [&] {
            std::filesystem::rename(card.card.path(), card.card.path() + ".away");
            Click(dlg, button);
        });
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kNoCard});
    }
}

TEST_F(FNCfgButtons, BackupReadsTheListsFirstAndKeepsTheFolderOfAFinishedBackupOnly) {
    FNCard card(FNSettings{}, With([](auto& o) { o.newerLogs = true; }));
    AnsweringPresenter prompts;
    D dlg;
    FNLaunch launch;
    bool shown = false;
    const INT_PTR result = RunFN(
        dlg, card,
        [&] {
            EXPECT_TRUE(Enabled(dlg, D::kIdcBackup));
            test_progress::OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
                shown = true;
                EXPECT_EQ(backup.m_nFamily, 0x10);
                EXPECT_EQ(backup.m_nModel, 52);
                // The button backs up what the main window's list ticks.
                EXPECT_EQ(backup.m_bAllMode, 0);
                backup.m_strDestination = CString("/elsewhere");
                backup.EndDialog(IDCANCEL);
            });
            Click(dlg, D::kIdcBackup);
            EXPECT_TRUE(IsNewest(dlg));
            EXPECT_EQ(dlg.GetDataPath().ToUtf8(), card.dir.path());
            dlg.EndDialog(IDCANCEL);
        },
        launch);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(shown);
    // The list job read the card's lists for the backup: the caller's flag says so.
    EXPECT_EQ(launch.listsLoaded, 1);
}

// The standby schedule goes to the schedule dialog as the card keeps it, and a changed hour comes
// back into the block.
TEST_F(FNCfgButtons, TheScheduleIsEditedAsTheCardKeepsIt) {
    FNSettings s;
    s.schedule[0] = 0x81;  // Sunday 0:00 and 7:00
    s.schedule[20] = 0x80; // the week's last hour
    FNCard card(s);
    AnsweringPresenter prompts({IDYES});
    D dlg;
    std::vector<bool> shown;
    const INT_PTR result = RunFN(dlg, card, [&] {
        test_progress::OnNextDialog<CRWScheduleDLG>([&](CRWScheduleDLG& schedule) {
            shown = {schedule.IsMarked(0, 0), schedule.IsMarked(0, 7), schedule.IsMarked(6, 23),
                     schedule.IsMarked(0, 1), schedule.IsMarked(6, 22)};
            // Monday 5:00.
            QWidget* cell = schedule.GetDlgItem(CRWScheduleDLG::CellId(1, 5))->GetWidget();
            dct_test::Press(cell, QPoint(3, 3));
            dct_test::Release(cell, QPoint(3, 3));
            schedule.SendMessage(WM_COMMAND, IDOK, 0);
        });
        Click(dlg, D::kIdcSchedule);
        EXPECT_TRUE(dlg.IsScheduleChanged());
        Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, false, false}));
    std::array<BYTE, 21> expected = s.schedule;
    expected[3] |= 0x20; // hour 24 + 5 of the week
    const Bytes block = card.Sector(card.P());
    EXPECT_EQ(fixtures::PeekBytes(block, 370, 21), Bytes(expected.begin(), expected.end()));
}

TEST_F(FNCfgButtons, PersonDetectionAsksToReadTheCardsRecordings) {
    const std::string ask =
        "検知エリア設定のためにこのSDカードの映像を読み込みます。\nよろしいですか？(「いいえ」を選"
        "択すると「検知エリア設定」が\n利用できませんが人検知設定へ進みます。)";
    const std::string none = "SDカードに映像データがありませんでした。\n「検知エリア設定」が利用できませんが"
                             "人検知設定へ進みます。";
    struct Case {
        const char* what;
        int answer;
        std::vector<std::string> texts;
        bool opened;
        BYTE listsLoaded; // the caller's flag afterwards
    };
    const Case cases[] = {
        {"cancelled", IDCANCEL, {ask}, false, 0},
        {"not read", IDNO, {ask}, true, 0},
        {"read, but the card holds no recording", IDYES, {ask, none}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FNSettings s;
        s.model = 63;
        FNCard card(s, With([](auto& o) { o.newerLogs = true; }));
        AnsweringPresenter prompts({c.answer});
        D dlg;
        FNLaunch launch;
        bool opened = false;
        BYTE listType = 0;
        RunFN(
            dlg, card,
            [&] {
                if (c.opened) {
                    test_progress::OnNextDialog<CDctCfgDLG>([&](CDctCfgDLG& detection) {
                        opened = true;
                        listType = detection.GetReferenceListType();
                        detection.EndDialog(IDCANCEL);
                    });
                }
                Click(dlg, D::kIdcPersonDetection);
                EXPECT_TRUE(IsNewest(dlg));
                EXPECT_FALSE(dlg.IsPersonDetectionChanged());
                dlg.EndDialog(IDCANCEL);
            },
            launch);
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(opened, c.opened);
        if (c.opened) {
            // Without a recording the person detection has no reference picture.
            EXPECT_EQ(listType, 255);
        }
        EXPECT_EQ(launch.listsLoaded, c.listsLoaded);
    }
}

// The recording the caller plays is the reference, without a question or a chooser; the camera
// height goes both ways.
TEST_F(FNCfgButtons, PersonDetectionTakesTheCallersRecording) {
    FNSettings s;
    s.model = 63;
    FNCard card(s, With([](auto& o) { o.recordings = 2; }));
    // The caller has read the card's lists and plays its second recording.
    ASSERT_EQ(card.data.RunJob(CPlayData::kJobListRead, kFamilyRaw), 1);
    card.data.SelectRecording(CPlayData::kTypeRawNormal, 1);
    ASSERT_EQ(card.data.RunJob(CPlayData::kJobDataRead, kFamilyRaw), 1);
    AnsweringPresenter prompts;
    D dlg;
    FNLaunch launch;
    launch.listsLoaded = 1;
    launch.recording = std::array<WORD, 3>{CPlayData::kTypeRawNormal, 1, 2};
    launch.cameraHeight = 180;
    BYTE listType = 0;
    WORD index = 0;
    WORD height = 0;
    RunFN(
        dlg, card,
        [&] {
            test_progress::OnNextDialog<CDctCfgDLG>([&](CDctCfgDLG& detection) {
                listType = detection.GetReferenceListType();
                index = detection.GetReferenceIndex();
                DctDetectionValues values;
                detection.GetDetectionValues(values);
                height = values.height;
                detection.SetDlgItemText(CDctCfgDLG::kIdcHeightEdit, "150");
                detection.SendMessage(WM_COMMAND, IDOK, 0);
            });
            Click(dlg, D::kIdcPersonDetection);
            dlg.EndDialog(IDCANCEL);
        },
        launch);
    EXPECT_TRUE(prompts.Texts().empty());
    EXPECT_EQ(listType, CPlayData::kTypeRawNormal);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(height, 180);
    EXPECT_EQ(launch.cameraHeight, 150);
}

// Without a recording of the caller's, the user chooses one of the card's recordings, which is
// read before the person detection opens on it.
TEST_F(FNCfgButtons, PersonDetectionOffersTheCardsRecordingsToChooseFrom) {
    FNSettings s;
    s.model = 63;
    FNCard card(s, With([](auto& o) { o.recordings = 2; }));
    AnsweringPresenter prompts({IDYES});
    D dlg;
    FNLaunch launch;
    bool chooserShown = false;
    BYTE listType = 0;
    WORD index = 0;
    RunFN(
        dlg, card,
        [&] {
            test_progress::OnNextDialog<CDctSelDLG>([&](CDctSelDLG& chooser) {
                chooserShown = true;
                chooser.m_nListType = CPlayData::kTypeRawNormal;
                chooser.m_nIndex = 1;
                chooser.EndDialog(IDOK);
            });
            test_progress::OnNextDialog<CDctCfgDLG>([&](CDctCfgDLG& detection) {
                listType = detection.GetReferenceListType();
                index = detection.GetReferenceIndex();
                detection.EndDialog(IDCANCEL);
            });
            Click(dlg, D::kIdcPersonDetection);
            dlg.EndDialog(IDCANCEL);
        },
        launch);
    EXPECT_EQ(prompts.Texts().size(), 1u);
    EXPECT_TRUE(chooserShown);
    EXPECT_EQ(listType, CPlayData::kTypeRawNormal);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(launch.listsLoaded, 1);
}

// A red choice refuses the format and the data delete as it refuses a save.
TEST_F(FNCfgButtons, ARestrictedChoiceRefusesTheFormatAndTheDataDelete) {
    for (const int button : {D::kIdcFormat, D::kIdcDeleteData}) {
        SCOPED_TRACE(button);
        FNSettings s;
        s.mainRate = 2;
        s.subRate = 2;
        FNCard card(s);
        AnsweringPresenter prompts;
        D dlg;
        // Any other dialog that opens is noted and closed; the watch ends with this case.
        auto done = std::make_shared<bool>(false);
        auto opened = std::make_shared<bool>(false);
        const CDialog* self = &dlg;
        RunFN(dlg, card, [&] {
            Choose(dlg, D::kSubRate, 0);
            test_progress::WhileOpen([done, opened, self](CDialog& open) {
                if (*done) {
                    return true;
                }
                if (&open != self) {
                    *opened = true;
                    open.EndDialog(IDCANCEL);
                    return true;
                }
                return false;
            });
            Click(dlg, button);
            *done = true;
            EXPECT_TRUE(IsNewest(dlg));
            dlg.EndDialog(IDCANCEL);
        });
        EXPECT_FALSE(*opened);
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{"制限により設定できない項目があります。設定を確認してください。"});
    }
}

// A change of the driver detection alone counts as a change of the person detection and is saved.
TEST_F(FNCfgButtons, TheDriverDetectionAloneIsSaved) {
    FNSettings s;
    s.model = 63;
    FNCard card(s);
    AnsweringPresenter prompts({IDNO, IDYES});
    D dlg;
    BYTE driver = 0;
    const INT_PTR result = RunFN(dlg, card, [&] {
        test_progress::OnNextDialog<CDctCfgDLG>([](CDctCfgDLG& detection) {
            detection.CheckRadioButton(CDctCfgDLG::kIdcDriverRiding, CDctCfgDLG::kIdcDriverOff,
                                       CDctCfgDLG::kIdcDriverRidingLeaving);
            detection.SendMessage(WM_COMMAND, MAKEWPARAM(CDctCfgDLG::kIdcDriverRidingLeaving, BN_CLICKED), 0);
            detection.SendMessage(WM_COMMAND, IDOK, 0);
        });
        Click(dlg, D::kIdcPersonDetection);
        EXPECT_TRUE(dlg.IsPersonDetectionChanged());
        driver = dlg.GetWorkDetectionValues().v3;
        Click(dlg, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_NE(driver, 0);
    EXPECT_EQ(fixtures::PeekU8(card.Sector(card.P()), 293), driver);
}

} // namespace

} // namespace fn_cfg_buttons_tests
