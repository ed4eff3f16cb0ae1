// The recording-settings command of the main window on a 32 GB WLM-63 card made byte by byte: two
// sub-blocks, Telvo-1 sending on the second route, recordings newer than the card's counters, an
// extra recording area with data in it and a FAT file system with a pulse file. The FN family's
// dialog opens; a script changes the method, the frame rate, the schedule, the person detection
// and the voltage and saves, wiping the recordings. While a recording plays, the person detection
// may read another into the data set: the window reads its own again. A write-protected copy and
// one whose extra area lies past the card's partition are left as they were.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/settings/dct_test_support.h"
#include "tests/settings/families/fn_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "cardformat/format_block.h"
#include "loading/physical_drive.h"
#include "platform/ui/date_time_ctrl.h"
#include "settings/dct_cfg_dlg.h"
#include "settings/dct_sel_dlg.h"
#include "settings/rw_schedule_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace fn_settings_command_test {

using fixtures::Bytes;
using fn_test::FNCard;
using fn_test::FNSettings;
using D = CQLFNCfgDLG;

using fixtures::k32GB;
const char* const kConfirm = "設定変更します。\nSDカードに保存しますか？";
const char* const kBackupQuestion = "設定が変更されたためデータを削除します。バックアップしますか？";
const char* const kWipeQuestion = "録画データが削除されます。続行しますか？";
const char* const kReadRecordings =
    "検知エリア設定のためにこのSDカードの映像を読み込みます。\nよろしいですか？(「いいえ」を選"
    "択すると「検知エリア設定」が\n利用できませんが人検知設定へ進みます。)";
const char* const kWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
const char* const kUnsaved = "設定が変更されています。SDカードへ保存せずに終了してよろしいですか？";

// WLM-63 recording continuously and on events at 15 frames a second on both cameras (720P), with
// Telvo-1 sending the continuous recordings of both cameras on the second route at 5 a second.
FNSettings Wlm63() {
    FNSettings s;
    s.model = 63;
    s.unit = 3;
    s.route = 1;
    s.kind = 1;
    s.response = 0;
    s.sendCameras = 2;
    s.sendMainRate = 3;
    s.sendSubRate = 3;
    s.voltage = true;
    s.voltageLevel = 0;
    s.historyTime = 0;
    return s;
}

// The extra recording area the card's block names, 17 sectors below the log area.
struct ExtraArea {
    std::uint32_t first;
    std::uint32_t last;
};

// The 32 GB card: recordings, a log, data in the extra area, the pulse file, and a copy as made.
struct Wlm63Card {
    explicit Wlm63Card(std::optional<ExtraArea> poked = std::nullopt, std::uint8_t subBlocks = 2)
        : card(Wlm63(), fn_test::With([&](auto& o) {
                   o.sectors = k32GB;
                   o.subBlocks = subBlocks;
                   o.recordings = 1;
                   o.newerLogs = true;
                   o.fileSystem = true;
                   o.extraArea = std::make_pair(Area(poked, subBlocks).first, Area(poked, subBlocks).last);
               })) {
        const ExtraArea area = Area(poked, subBlocks);
        for (std::uint32_t s = area.first; s <= area.last && s < k32GB; ++s) {
            fixtures::WriteImageSector(card.card.path(), s, fixtures::MakeBytes(512, 0x5A));
        }
        fn_test::PutConfigFile(card, "carpulsetype.ini", "[SET]\r\nPULSETYPE=2");
        copy = card.dir.file("before.img");
        EXPECT_TRUE(fixtures::CutVolume(card.card.path(), 0, k32GB, copy));
    }

    static ExtraArea Area(std::optional<ExtraArea> poked, std::uint8_t subBlocks) {
        // The card image's own layout: the log area of 24 hours (100001 sectors) ends as many
        // sectors as the block set holds (block and sub-blocks) before the partition's last sector.
        const auto logStart = static_cast<std::uint32_t>(k32GB - 1 - (1 + subBlocks) - 100001 + 1);
        return poked.value_or(ExtraArea{logStart - 17, logStart - 1});
    }

    const std::string& Path() const { return card.card.path(); }

    FNCard card;
    std::string copy;
};

class FNSettingsCommand : public test_open::OpenWindowTest {};

// What the script did in the dialog and what it packed for the save.
struct Edited {
    FNSettingWords words;
    DctDetectionValues detection;
    std::array<BYTE, 21> schedule{};
    bool stillOpen = true;
};

// Continuous recording at 30 frames a second, Monday 5:00 on standby, the person detection
// watching the sub camera, 11.8 V, the clock and the angle detection set; then the save.
void EditAndSave(D& dlg, Edited& edited) {
    settings_test::Choose(dlg, D::kMethod, 0);
    settings_test::Choose(dlg, D::kMainRate, 0);
    test_progress::OnNextDialog<CRWScheduleDLG>([](CRWScheduleDLG& schedule) {
        QWidget* cell = schedule.GetDlgItem(CRWScheduleDLG::CellId(1, 5))->GetWidget();
        dct_test::Press(cell, QPoint(3, 3));
        dct_test::Release(cell, QPoint(3, 3));
        schedule.SendMessage(WM_COMMAND, IDOK, 0);
    });
    settings_test::Click(dlg, D::kIdcSchedule);
    test_progress::OnNextDialog<CDctCfgDLG>([](CDctCfgDLG& detection) {
        settings_test::Click(detection, CDctCfgDLG::kIdcCameraSub);
        detection.SendMessage(WM_COMMAND, IDOK, 0);
    });
    settings_test::Click(dlg, D::kIdcPersonDetection);
    settings_test::Choose(dlg, D::kVoltage, 1);
    settings_test::Click(dlg, D::kIdcSetDateTime);
    const CTime when(2025, 3, 14, 15, 9, 26);
    for (int id : {D::kIdcDate, D::kIdcTime}) {
        dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(id))->SetTime(&when);
    }
    settings_test::Click(dlg, D::kIdcAngleDetection);
    settings_test::Click(dlg, IDOK);
    edited.stillOpen = !dlg.IsEnding();
    edited.words = dlg.GetLoadedWords();
    edited.detection = dlg.GetWorkDetectionValues();
    edited.schedule = dlg.GetWorkSchedule();
}

TEST_F(FNSettingsCommand, A32GBWLM63CardIsSavedThroughTheCommand) {
    Wlm63Card made;
    FNCard& card = made.card;
    const std::uint32_t p = card.P();
    const std::uint32_t e = card.E();
    const ExtraArea extra = made.Area(std::nullopt, 2);
    const std::uint64_t fatFirst = fn_test::FileSystemStart(card);

    Edited edited;
    bool opened = false;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(made.Path());
        unexpectedBoxes_.Expect(kReadRecordings, IDNO)
            .Expect(kConfirm, IDYES)
            .Expect(kBackupQuestion, IDNO)
            .Expect(kWipeQuestion, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            opened = true;
            EXPECT_EQ(dlg.GetModelNumber(), 63);
            EXPECT_EQ(dlg.GetSubBlockCount(), 2);
            EditAndSave(dlg, edited);
        });
        Click(main, mainwnd::kRecordingSettings);
        EXPECT_EQ(main.GetModelNumber(), 63);
    });
    ASSERT_TRUE(opened);
    EXPECT_FALSE(edited.stillOpen);

    // Outside the FAT partition only the old extra area (zeroed) and the management sets changed.
    std::set<std::uint64_t> outside;
    for (std::uint64_t s : fixtures::DifferingSectors(made.copy, made.Path())) {
        if (s >= p) {
            outside.insert(s);
        }
    }
    std::set<std::uint64_t> expected = {p, p + 1, p + 2, e, e - 1, e - 2};
    for (std::uint32_t s = extra.first; s <= extra.last; ++s) {
        expected.insert(s);
        EXPECT_EQ(card.Sector(s), fixtures::MakeBytes(512, 0)) << s;
    }
    EXPECT_EQ(outside, expected);
    EXPECT_GT(fatFirst, 0u);

    // P and E the applied block, P+1, P+2, E-1, E-2 the sub-blocks.
    const Bytes primary = card.Sector(p);
    EXPECT_EQ(card.Sector(e), primary);
    EXPECT_EQ(card.Sector(e - 1), card.Sector(p + 1));
    EXPECT_EQ(card.Sector(e - 2), card.Sector(p + 2));
    const Bytes before = fixtures::ReadImageSector(made.copy, p);
    EXPECT_EQ(primary[0], static_cast<std::uint8_t>(before[0] + 1));
    EXPECT_EQ(primary[511], static_cast<std::uint8_t>(before[511] + 1));
    for (std::size_t counter : {480u, 484u, 488u}) {
        EXPECT_EQ(fixtures::PeekU32(primary, counter), fixtures::PeekU32(before, counter) + 1) << counter;
    }
    // The checksum: twice the sum of the block (but its checksum) and of both sub-blocks.
    std::uint16_t sum = 0;
    for (std::size_t k = 0; k < 512; ++k) {
        if (k != 18 && k != 19) {
            sum = static_cast<std::uint16_t>(sum + primary[k]);
        }
    }
    for (std::uint32_t i = 1; i <= 2; ++i) {
        sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(card.Sector(p + i), 0, 512));
    }
    EXPECT_EQ(fixtures::PeekU16(primary, 18), static_cast<std::uint16_t>(2 * sum));

    // The block the settings image gives for what the dialog packed, on the card's old block.
    CFormatBlock applied;
    ASSERT_TRUE(applied.Parse(before));
    const auto& w = edited.words.w;
    applied.ApplyFNDialogValues(w[0], w[1], w[2], w[4], w[5], edited.words.sensitivity, edited.words.gyro, 0,
                                "FN-CARD-01", "", 35, 2);
    applied.ApplyFlagAndValueWord(edited.words.voltage);
    applied.SetBytes(FormatField::optionBlock370, edited.schedule);
    const DctDetectionValues& v = edited.detection;
    applied.ApplyFNPackedOptions(v.v1, v.v2, v.v4, v.v3, v.v5, v.v6, v.v7, v.v8, v.v9, v.v10, v.v11, v.v12,
                                 v.v13,
                                 static_cast<std::uint64_t>(v.v14) | static_cast<std::uint64_t>(v.v15) << 32);
    applied.AdvanceGeneration();
    WORD subSum = 0;
    for (std::uint32_t i = 1; i <= 2; ++i) {
        subSum = static_cast<WORD>(subSum + fixtures::ByteSum(card.Sector(p + i), 0, 512));
    }
    applied.UpdateChecksumWithSubBlocks(subSum);
    Bytes serialized(512, 0);
    ASSERT_TRUE(applied.Serialize(serialized, 0).has_value());
    EXPECT_EQ(primary, serialized);

    // The side files: the clock and the angle detection written, the pulse file gone.
    if (fixtures::HaveTool("mtype")) {
        EXPECT_EQ(fn_test::ConfigFile(card, "time.ini"),
                  std::string("[SET]\r\nLOCALTIME=2025.03.14;15:09:26"));
        EXPECT_EQ(fn_test::ConfigFile(card, "selfadj.ini"), std::string());
        EXPECT_EQ(fn_test::ConfigFile(card, "carpulsetype.ini"), std::nullopt);
    }

    // The loader reads the new settings.
    CPlayData again;
    ASSERT_TRUE(again.LoadCardFormat(CString(made.Path().c_str()), true));
    const CFormatBlock& stored = again.GetRawCard().GetPrimaryBlock();
    EXPECT_EQ(again.GetModel(), 63);
    EXPECT_EQ(stored.GetRecSettings().GetByte(CRecSettings::kRecordingKinds), 1);
    EXPECT_EQ(stored.GetRecSettings().GetWord(CRecSettings::kContinuousFrameRate), 30);
    EXPECT_EQ(stored.GetWord390(), 1180);
    EXPECT_EQ(stored.GetWord411(), 2);
    std::array<BYTE, 21> schedule{};
    ASSERT_TRUE(stored.GetStandbySchedule(schedule));
    EXPECT_EQ(schedule[3], 0x20);
    ASSERT_EQ(again.GetRawCard().GetPrimarySubBlocks().size(), 2u);
    for (const CFormatSubBlock& sub : again.GetRawCard().GetPrimarySubBlocks()) {
        EXPECT_EQ(sub.GetByte339(), 1);
    }
}

// Without a folder open, the card is picked and its dialog reads the card's recordings for the
// person detection: when the dialog is closed the window shows the card's lists under its model,
// as after opening the card.
TEST_F(FNSettingsCommand, ListsTheDialogReadAreShownByTheWindow) {
    Wlm63Card made;
    bool chooserShown = false;
    bool loaded = false;
    std::vector<std::string> rows;
    std::string caption;
    CPexorin_MFCDlg dialog;
    Run(dialog, [&](CPexorin_MFCDlg& main) {
        main.SetFolderPicker(&picker_);
        picker_.places.push_back(made.Path());
        unexpectedBoxes_.Expect(kReadRecordings, IDYES);
        test_progress::OnNextDialog<D>([&](D& dlg) {
            test_progress::OnNextDialog<CDctSelDLG>([&](CDctSelDLG& chooser) {
                chooserShown = true;
                chooser.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            settings_test::Click(dlg, D::kIdcPersonDetection);
            settings_test::Click(dlg, IDCANCEL);
        });
        Click(main, mainwnd::kRecordingSettings);
        loaded = main.IsSourceLoaded();
        rows = test_open::ColumnTexts(main, 0);
        CString text;
        main.GetWindowText(text);
        caption = text.ToUtf8();
        EXPECT_EQ(main.GetModelNumber(), 63);
    });
    EXPECT_TRUE(chooserShown);
    EXPECT_TRUE(loaded);
    EXPECT_FALSE(rows.empty());
    EXPECT_EQ(caption, "Corvane[WLM-63]");
    EXPECT_TRUE(fixtures::DifferingSectors(made.copy, made.Path()).empty());
}

// While the window plays a recording, the person detection's 選択 reads another recording of the
// card into the window's data set for its reference picture: another normal recording, or the
// event recording of the same number. When the dialogs are closed the window reads its own
// recording again and stands at the frame it was paused on, so that what it plays and shows is
// the recording in its play list, not the one chosen for the reference.
TEST_F(FNSettingsCommand, AfterThePersonDetectionReadAnotherRecordingTheWindowReadsItsOwnAgain) {
    FNCard card(Wlm63(), fn_test::With([](auto& o) {
                    o.recordings = 2;
                    o.eventRecordings = 2;
                }));
    struct Playing {
        BYTE kind = 0;
        WORD index = 0;
        DWORD frame = 0;
        bool loaded = false;
    };
    const auto playing = [](const CPexorin_MFCDlg& main) {
        return Playing{main.GetPlayData().GetListKind(), main.GetPlayData().GetSelectedIndex(),
                       main.GetCurrentFrame(), main.IsRecordingLoaded()};
    };
    struct Case {
        const char* what;
        // The chooser's line (normal recordings first, then the events) of the window's index.
        std::function<int(WORD)> line;
        BYTE chosenKind; // the data set's list kind after the read
    };
    const Case cases[] = {
        {"another normal recording", [](WORD own) { return own == 0 ? 1 : 0; }, CPlayData::kKindNormal},
        {"the event recording of the same number", [](WORD own) { return 2 + own; },
         CPlayData::kKindEvent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Playing before;
        Playing during;
        Playing after;
        std::size_t offered = 0;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card.card.path());
            ASSERT_TRUE(main.IsSourceLoaded());
            test_open::SetRowChecked(main, 0, true);
            Click(main, mainwnd::kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());
            before = playing(main);
            test_progress::OnNextDialog<D>([&](D& dlg) {
                test_progress::OnNextDialog<CDctCfgDLG>([&](CDctCfgDLG& detection) {
                    test_progress::OnNextDialog<CDctSelDLG>([&](CDctSelDLG& chooser) {
                        auto* list = dynamic_cast<CListBox*>(chooser.GetDlgItem(CDctSelDLG::kIdcList));
                        offered = static_cast<std::size_t>(list->GetCount());
                        list->SetCurSel(c.line(before.index));
                        chooser.SendMessage(WM_COMMAND, IDOK, 0);
                    });
                    settings_test::Click(detection, CDctCfgDLG::kIdcChoose);
                    during = playing(main);
                    EXPECT_EQ(detection.GetReferenceListType() & 0x0F, during.kind);
                    EXPECT_EQ(detection.GetReferenceIndex(), during.index);
                    detection.SendMessage(WM_COMMAND, IDCANCEL, 0);
                });
                settings_test::Click(dlg, D::kIdcPersonDetection);
                settings_test::Click(dlg, IDCANCEL);
            });
            Click(main, mainwnd::kRecordingSettings);
            after = playing(main);
        });
        ASSERT_EQ(before.kind, CPlayData::kKindNormal);
        ASSERT_EQ(offered, 4u);
        // The reference was read into the window's data set.
        EXPECT_EQ(during.kind, c.chosenKind);
        EXPECT_TRUE(during.kind != before.kind || during.index != before.index);
        // The window's own recording is back, at its frame.
        EXPECT_TRUE(after.loaded);
        EXPECT_EQ(after.kind, before.kind);
        EXPECT_EQ(after.index, before.index);
        EXPECT_EQ(after.frame, before.frame);
    }
}

// A write-protected copy (no write bits, also as root) and copies whose extra area ends before it
// starts or lies past the card's partition (over the mirror copy of the settings, which the card
// then opens without): the user is told, the dialog stays open, and the image is byte-identical.
TEST_F(FNSettingsCommand, ACardThatCannotTakeTheSaveStaysAsItWas) {
    const std::string badArea = "SDカードの記録領域の情報が正しくないため、録画データを削除できません。\nSDカ"
                                "ードをフォーマットしてください。";
    const auto last = static_cast<std::uint32_t>(k32GB - 1);
    struct Case {
        const char* what;
        std::optional<ExtraArea> extra;
        bool writeProtected;
        // What the user is told when the save is refused.
        std::string message;
        std::uint8_t subBlocks = 2;
        // What the user is told of the card before the dialog opens.
        const char* notice = nullptr;
    };
    const Case cases[] = {
        // The sectors after the block and before its mirror are the first of the normal area and
        // the last of the log area: the sub-block the save makes has no place on the card.
        {"a block without sub-blocks", std::nullopt, false,
         "SDカードの管理領域がこの記録設定に合っていません。\nSDカードをフォーマットしてください。", 0},
        {"no write bits", std::nullopt, true, kWriteProtected},
        {"an extra area ending before it starts", ExtraArea{3000016, 3000000}, false, badArea},
        {"an extra area past the partition", ExtraArea{last - 10, last + 100}, false, badArea, 2,
         "SDカードの設定データの控えが壊れています。\n記録設定をSDカードに保存し直してください。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Wlm63Card made(c.extra, c.subBlocks);
        if (c.writeProtected) {
            ASSERT_EQ(::chmod(made.Path().c_str(), 0444), 0);
            CPhysicalDrive probe;
            ASSERT_TRUE(probe.Open(CString(made.Path().c_str())));
            EXPECT_EQ(probe.WriteSector(made.card.Sector(made.card.P()), made.card.P()), RAW_WRITE_PROTECTED);
        }
        bool opened = false;
        bool stillOpen = false;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            main.SetFolderPicker(&picker_);
            picker_.places.push_back(made.Path());
            if (c.notice != nullptr) {
                unexpectedBoxes_.Expect(c.notice, IDOK);
            }
            unexpectedBoxes_.Expect(kConfirm, IDYES)
                .Expect(kBackupQuestion, IDNO)
                .Expect(kWipeQuestion, IDYES)
                .Expect(c.message, IDOK)
                .Expect(kUnsaved, IDYES);
            test_progress::OnNextDialog<D>([&](D& dlg) {
                opened = true;
                settings_test::Choose(dlg, D::kMethod, 0);
                settings_test::Click(dlg, IDOK);
                stillOpen = !dlg.IsEnding();
                settings_test::Click(dlg, IDCANCEL);
            });
            Click(main, mainwnd::kRecordingSettings);
        });
        ::chmod(made.Path().c_str(), 0644);
        EXPECT_TRUE(opened);
        EXPECT_TRUE(stillOpen);
        EXPECT_TRUE(fixtures::DifferingSectors(made.copy, made.Path()).empty());
    }
}

} // namespace fn_settings_command_test
