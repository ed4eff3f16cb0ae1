// The bundled VT-59 sample as a card that is worn before it is opened: the drive cannot read one
// sector, hundreds or thousands of sectors scattered over its recordings, or the header sectors of a
// recording and an event. The window lists every recording the intact card lists, at the same
// times and with the same kinds, and its message names the recordings it could not read whole; the
// image backup of the whole card through the backup dialog holds every recording and names what
// it filled with zeros; and the backup, whose zero-filled sectors are where the card failed,
// opens again with the same lists.
#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/failing_sectors.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "app/main_control_ids.h"
#include "backup/backup_dlg.h"
#include "loading/raw_card_data.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace worn_before_open_test {

namespace fs = std::filesystem;
using fixtures::FailingSectors;
using fixtures::SampleCard;

// Every row of the continuous and event lists as the window captions them (start, length or
// trigger).
std::vector<std::string> Rows(const CPlayData& data) {
    std::vector<std::string> rows;
    for (WORD i = 0; i < data.GetNormalCount(); ++i) {
        rows.push_back("N " + data.GetNormalEntryCaption(i).ToUtf8());
    }
    for (WORD i = 0; i < data.GetEventCount(); ++i) {
        rows.push_back("E " + data.GetEventEntryCaption(i).ToUtf8());
    }
    return rows;
}

// The listed recording whose first frame the list shows at hh:mm:ss.
const CQLRecList* RecordingAt(const CUnitArray<CQLRecList>& list, const char* time) {
    for (const CQLRecList& entry : list) {
        if (entry.GetStartFrameTime().Format("%H:%M:%S").ToUtf8() == time) {
            return &entry;
        }
    }
    return nullptr;
}

class WornBeforeOpen : public test_open::OpenWindowTest {
protected:
    // Starts the image backup of the whole card through the backup dialog; the run's boxes are
    // answered and kept.
    std::vector<std::string> BackUpWholeCard(CPexorin_MFCDlg& main) {
        test_progress::ScriptedPresenter prompts;
        auto opened = std::make_shared<bool>(false);
        test_progress::OnNextDialog<CBackupDLG>([opened](CBackupDLG& dlg) {
            *opened = true;
            dlg.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm,
                                 CBackupDLG::kIdcImageForm);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcImageForm, BN_CLICKED), 0);
            dlg.CheckDlgButton(CBackupDLG::kIdcAll, 1);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcAll, BN_CLICKED), 0);
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
        });
        Click(main, mainwnd::kBackup);
        EXPECT_TRUE(*opened) << "the backup dialog did not open";
        return prompts.Texts();
    }

    // What the backup made in the output folder.
    static std::vector<std::string> NewEntries(const std::string& folder,
                                               const std::vector<std::string>& before) {
        std::vector<std::string> made;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (std::find(before.begin(), before.end(), entry.path().string()) == before.end()) {
                made.push_back(entry.path().string());
            }
        }
        return made;
    }
};

// Sectors of the span [first, last], count of them, picked with a fixed seed.
std::set<std::uint32_t> Scattered(std::uint32_t first, std::uint32_t last, int count, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> pick(first, last);
    std::set<std::uint32_t> sectors;
    while (sectors.size() < static_cast<std::size_t>(count)) {
        sectors.insert(pick(random));
    }
    return sectors;
}

// What the drive of a case cannot read, and the recordings the open's message must name (as the
// backup names them).
struct Damage {
    std::set<std::uint32_t> sectors;
    std::vector<std::string> named;
};

std::string NameOf(const char* kind, const CQLRecList& recording) {
    return std::string(kind) + recording.GetStartTime().Format("%Y/%m/%d %H:%M:%S").ToUtf8();
}

// The first sectors of a recording: its start header and the head of its first frame.
void AddHeaderSectors(const CQLRecList& recording, Damage& damage) {
    const std::uint32_t first = recording.GetAreas()[0].GetFirstSector();
    damage.sectors.insert({first, first + 1});
}

// Every recording's sectors, from the lowest first sector to the highest last one.
std::pair<std::uint32_t, std::uint32_t> RecordingSpan(const CRawCardData& card) {
    std::uint32_t first = 0xFFFFFFFF;
    std::uint32_t last = 0;
    for (const CUnitArray<CQLRecList>* list : {&card.GetNormalList(), &card.GetEventList()}) {
        for (const CQLRecList& entry : *list) {
            for (const CQLAreaDat& area : entry.GetAreas()) {
                first = std::min<std::uint32_t>(first, area.GetFirstSector());
                last = std::max<std::uint32_t>(last, area.GetLastSector());
            }
        }
    }
    return {first, last};
}

TEST_F(WornBeforeOpen, EveryRecordingIsListedNamedBackedUpAndReopened) {
    struct Case {
        const char* what;
        std::function<Damage(const CRawCardData&)> damage;
    };
    const Case cases[] = {
        {"the second sector of the 09:01:00 recording",
         [](const CRawCardData& card) {
             Damage damage;
             if (const CQLRecList* recording = RecordingAt(card.GetNormalList(), "09:01:00")) {
                 damage.sectors.insert(recording->GetAreas()[0].GetFirstSector() + 1);
                 damage.named.push_back(NameOf("常時録画 ", *recording));
             }
             return damage;
         }},
        {"500 scattered sectors",
         [](const CRawCardData& card) {
             const auto [first, last] = RecordingSpan(card);
             return Damage{Scattered(first, last, 500, 12), {}};
         }},
        {"2,000 scattered sectors",
         [](const CRawCardData& card) {
             const auto [first, last] = RecordingSpan(card);
             return Damage{Scattered(first, last, 2000, 13), {}};
         }},
        {"the header sectors of the 09:00:30 recording and of the last event",
         [](const CRawCardData& card) {
             Damage damage;
             if (const CQLRecList* recording = RecordingAt(card.GetNormalList(), "09:00:30")) {
                 AddHeaderSectors(*recording, damage);
                 damage.named.push_back(NameOf("常時録画 ", *recording));
             }
             const CUnitArray<CQLRecList>& events = card.GetEventList();
             if (!events.IsEmpty()) {
                 AddHeaderSectors(events[events.GetUpperBound()], damage);
                 damage.named.push_back(NameOf("イベント記録 ", events[events.GetUpperBound()]));
             }
             return damage;
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = dir_.file("worn-" + std::to_string(&c - cases) + ".img");
        ASSERT_TRUE(
            fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kRawImage, card));
        std::vector<std::string> intact;
        std::vector<std::string> worn;
        std::vector<std::string> openBoxes;
        std::vector<std::string> backupBoxes;
        std::vector<std::string> reopened;
        std::vector<std::string> reopenBoxes;
        int failedReads = 0;
        Damage damage;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            intact = Rows(main.GetPlayData());
            ASSERT_EQ(main.GetPlayData().GetNormalCount(), SampleCard::kRawNormalRecordings);
            ASSERT_EQ(main.GetPlayData().GetEventCount(), SampleCard::kEventRecordings);
            damage = c.damage(main.GetPlayData().GetRawCard());
            ASSERT_FALSE(damage.sectors.empty());
            std::vector<FailingSectors::FileBytes> spans;
            for (const std::uint32_t sector : damage.sectors) {
                spans.push_back({card, std::uint64_t{sector} * 512, std::uint64_t{sector} * 512 + 511});
            }
            const std::string output = main.GetOutputFolder().ToUtf8();
            std::vector<std::string> before;
            for (const auto& entry : fs::directory_iterator(output)) {
                before.push_back(entry.path().string());
            }
            {
                // The card is worn before it is opened.
                FailingSectors failing(spans, EIO);
                {
                    test_progress::ScriptedPresenter prompts;
                    Open(main, card);
                    openBoxes = prompts.Texts();
                }
                ASSERT_TRUE(main.IsSourceLoaded());
                worn = Rows(main.GetPlayData());
                backupBoxes = BackUpWholeCard(main);
                failedReads = failing.FailedReads();
            }
            const std::vector<std::string> made = NewEntries(output, before);
            ASSERT_EQ(made.size(), 1u);
            test_progress::ScriptedPresenter prompts;
            Open(main, made[0]);
            reopenBoxes = prompts.Texts();
            ASSERT_TRUE(main.IsSourceLoaded());
            reopened = Rows(main.GetPlayData());
        });
        ASSERT_GT(failedReads, 0) << "the reads never reached the sectors";
        EXPECT_EQ(worn, intact) << "the worn card lists what the intact card lists";
        ASSERT_EQ(openBoxes.size(), 1u);
        EXPECT_EQ(openBoxes[0].rfind("入出力エラーが発生しました。", 0), 0u) << openBoxes[0];
        EXPECT_NE(openBoxes[0], "入出力エラーが発生しました。") << "the message names what could not be read";
        EXPECT_EQ(openBoxes[0].find("1970"), std::string::npos) << openBoxes[0];
        for (const std::string& name : damage.named) {
            const std::string line = "\n" + name + "\n";
            EXPECT_NE((openBoxes[0] + "\n").find(line), std::string::npos) << name << " in " << openBoxes[0];
        }
        // The backup holds every recording, and says which ones it filled with zeros where the card
        // could not be read: never a bare "done" over a recording it left out.
        // The dialog's own end message may follow, once the note has been read.
        ASSERT_FALSE(backupBoxes.empty());
        for (std::size_t k = 1; k < backupBoxes.size(); ++k) {
            EXPECT_EQ(backupBoxes[k], "完了しました") << k;
        }
        EXPECT_EQ(backupBoxes[0].rfind("バックアップ元から読み込めなかった部分があります。", 0), 0u)
            << backupBoxes[0];
        EXPECT_EQ(backupBoxes[0].find("1970"), std::string::npos) << backupBoxes[0];
        for (const std::string& name : damage.named) {
            EXPECT_NE(backupBoxes[0].find("\n" + name + "（0で埋めた部分："), std::string::npos)
                << name << " in " << backupBoxes[0];
        }
        EXPECT_EQ(reopened, intact)
            << "the backup, its sectors zero-filled where the card failed, lists the same";
        EXPECT_TRUE(reopenBoxes.empty()) << (reopenBoxes.empty() ? "" : reopenBoxes[0]);
    }
}

// The VT-59 sample card whose log's first or last eight sectors the drive cannot read before it is
// opened: the history list shows the log, the open's message names it by the time the list shows,
// and the log loads with the records that can be read.
TEST_F(WornBeforeOpen, ALogWhoseFirstOrLastSectorsCannotBeReadIsListedNamedAndLoads) {
    const std::string card = fixtures::SampleCardFolder() + "/" + SampleCard::kFullSizeImage;
    for (const bool head : {true, false}) {
        SCOPED_TRACE(head ? "the log's first eight sectors" : "the log's last eight sectors");
        std::vector<std::string> intactRows;
        std::vector<std::string> wornRows;
        std::vector<std::string> openBoxes;
        std::vector<std::string> loadBoxes;
        std::string named;
        bool loaded = false;
        int failedReads = 0;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, mainwnd::kHistoryTab);
            intactRows = test_open::ColumnTexts(main, 1);
            ASSERT_EQ(main.GetPlayData().GetLogCount(), 1);
            const CQLLogList& log = main.GetPlayData().GetRawCard().GetLogList()[0];
            const auto first = static_cast<std::uint32_t>(log.GetFirstRecordCheckValue());
            const auto last = static_cast<std::uint32_t>(log.GetEndIndex());
            ASSERT_GT(last, first + 16);
            FailingSectors failing(card, head ? first : last - 7, head ? first + 7 : last, EIO);
            {
                test_progress::ScriptedPresenter prompts;
                Open(main, card);
                openBoxes = prompts.Texts();
            }
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, mainwnd::kHistoryTab);
            wornRows = test_open::ColumnTexts(main, 1);
            ASSERT_EQ(main.GetPlayData().GetLogCount(), 1);
            named = "履歴記録 " + main.GetPlayData()
                                      .GetRawCard()
                                      .GetLogList()[0]
                                      .GetStartTime()
                                      .Format("%Y/%m/%d %H:%M:%S")
                                      .ToUtf8();
            test_open::SetRowChecked(main, 0, true);
            {
                test_progress::ScriptedPresenter prompts;
                Click(main, mainwnd::kLoad);
                loadBoxes = prompts.Texts();
            }
            loaded = main.IsRecordingLoaded();
            failedReads = failing.FailedReads();
        });
        ASSERT_EQ(intactRows.size(), 1u);
        EXPECT_EQ(wornRows.size(), intactRows.size()) << "the history list shows the log";
        EXPECT_GT(failedReads, 0) << "the reads never reached the sectors";
        EXPECT_EQ(
            openBoxes,
            std::vector<std::string>{
                "入出力エラーが発生しました。\n次の記録には読み込めなかった部分があります。\n" + named});
        EXPECT_TRUE(loaded) << "the log loads with what was read";
        EXPECT_EQ(loadBoxes, std::vector<std::string>{});
    }
}

// The VT-26 sample with the last frame of each event torn by a power cut (its tail block never
// written, the end header intact): the window's event list shows each event's trigger as the intact
// card does, and so does the folder-layout backup of both events once it is opened.
TEST_F(WornBeforeOpen, AnEventWhoseLastFrameIsTornKeepsItsTriggerOnTheCardAndInItsFolderBackup) {
    struct Seen {
        std::vector<std::string> cardTriggers;
        std::vector<std::string> cardTimes;
        std::vector<std::string> boxes;
        std::vector<std::string> reopenedTriggers;
        std::vector<std::string> reopenedTimes;
    };
    // Opens the card, backs up both events into the folder layout and opens the backup.
    const auto seeWith = [&](const std::string& card, bool tear) {
        Seen seen;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            ASSERT_TRUE(main.IsSourceLoaded());
            if (tear) {
                const CUnitArray<CQLRecList>& events = main.GetPlayData().GetRawCard().GetEventList();
                ASSERT_EQ(events.GetSize(), SampleCard::kEventRecordings);
                for (const CQLRecList& event : events) {
                    const CQLAreaDat& area = event.GetAreas()[event.GetAreaCount() - 1];
                    const std::uint32_t tail = area.GetLastSector() - area.GetStartHeader().GetMargin() - 1;
                    fixtures::WriteImageSector(card, tail, fixtures::MakeBytes(512));
                }
                Open(main, card);
                ASSERT_TRUE(main.IsSourceLoaded());
            }
            const std::string output = main.GetOutputFolder().ToUtf8();
            std::vector<std::string> before;
            for (const auto& entry : fs::directory_iterator(output)) {
                before.push_back(entry.path().string());
            }
            Click(main, mainwnd::kEventTab);
            seen.cardTriggers = test_open::ColumnTexts(main, 3);
            seen.cardTimes = test_open::ColumnTexts(main, 2);
            for (int row = 0; row < static_cast<int>(seen.cardTriggers.size()); ++row) {
                test_open::SetRowChecked(main, row, true);
            }
            {
                test_progress::ScriptedPresenter prompts;
                test_progress::OnNextDialog<CBackupDLG>([](CBackupDLG& dlg) {
                    dlg.CheckRadioButton(CBackupDLG::kIdcImageForm, CBackupDLG::kIdcAviForm,
                                         CBackupDLG::kIdcFolderForm);
                    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcFolderForm, BN_CLICKED), 0);
                    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(CBackupDLG::kIdcStart, BN_CLICKED), 0);
                });
                Click(main, mainwnd::kBackup);
                seen.boxes = prompts.Texts();
            }
            const std::vector<std::string> made = NewEntries(output, before);
            ASSERT_EQ(made.size(), 1u);
            Open(main, made[0]);
            ASSERT_TRUE(main.IsSourceLoaded());
            Click(main, mainwnd::kEventTab);
            seen.reopenedTriggers = test_open::ColumnTexts(main, 3);
            seen.reopenedTimes = test_open::ColumnTexts(main, 2);
        });
        return seen;
    };
    const std::string intactCard = dir_.file("intact-vt26.img");
    const std::string tornCard = dir_.file("torn-vt26.img");
    ASSERT_TRUE(
        fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kVt26Image, intactCard));
    ASSERT_TRUE(
        fixtures::CopySparseImage(fixtures::SampleCardFolder() + "/" + SampleCard::kVt26Image, tornCard));
    const Seen intact = seeWith(intactCard, false);
    const Seen torn = seeWith(tornCard, true);
    ASSERT_EQ(intact.cardTriggers, (std::vector<std::string>{"急ブレーキ", "衝撃"}));
    EXPECT_EQ(torn.cardTriggers, intact.cardTriggers) << "the card's list keeps each event's trigger";
    EXPECT_EQ(torn.cardTimes, intact.cardTimes);
    ASSERT_EQ(intact.reopenedTriggers.size(), intact.cardTriggers.size());
    EXPECT_EQ(torn.reopenedTriggers, intact.reopenedTriggers)
        << "the folder backup keeps each event's trigger";
    EXPECT_EQ(torn.reopenedTimes, intact.reopenedTimes);
}

} // namespace worn_before_open_test
