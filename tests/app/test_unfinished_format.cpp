// A complete format of a copy of the bundled sample card that stopped after one of its writes, as a
// card pulled or the program killed there leaves it: the card opened then says that its format did
// not finish and points to the format (not to a save the card would refuse), and the format started
// again from the format dialog finishes at once, leaving a card that opens empty without a word and
// whose FAT volume passes fsck.fat.
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/fixtures/sample_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/card_format_check.h"
#include "loading/card_formatter.h"
#include "loading/management_area.h"
#include "settings/passwd_dlg.h"
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"
#include "tests/settings/families/zero_fill_canceller.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace unfinished_format_test {

constexpr int kVt59 = 59;
const char* const kFormatDone = "SDカードのフォーマットが完了しました。\n\n"
                                "注意：エクスプローラー等でSDカード容量を確認すると\n"
                                "　　　容量が小さく見えますが故障ではありません。";

// The writes a format makes, as its card sees them: the first sector of each, in order. With a cut,
// every write after the cut-th fails as it does on a card that is gone.
class CardWrites {
public:
    explicit CardWrites(std::size_t cut = 0) : state_(std::make_shared<State>()) { state_->cut = cut; }

    SystemRoots Roots() const {
        SystemRoots roots;
        roots.writeFault = [state = state_](std::uint64_t sector) {
            std::lock_guard lock(state->mutex);
            state->sectors.push_back(sector);
            return state->cut != 0 && state->sectors.size() > state->cut;
        };
        return roots;
    }
    std::vector<std::uint64_t> Sectors() const {
        std::lock_guard lock(state_->mutex);
        return state_->sectors;
    }

private:
    struct State {
        std::mutex mutex;
        std::size_t cut = 0;
        std::vector<std::uint64_t> sectors;
    };
    std::shared_ptr<State> state_;
};

// Answers every box with OK and keeps its text, while it lives.
class AnswerAll : public IPromptPresenter {
public:
    AnswerAll() { previous_ = CPromptService::Get().SetPresenter(this); }
    ~AnswerAll() override { CPromptService::Get().SetPresenter(previous_); }
    AnswerAll(const AnswerAll&) = delete;
    AnswerAll& operator=(const AnswerAll&) = delete;
    int Present(const PromptRequest& request) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.text.ToUtf8());
        return IDOK;
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
    IPromptPresenter* previous_ = nullptr;
};

// The format dialog for the VT-59 on the card, run as the user runs it: the complete format
// chosen, start pressed, every question answered OK. Its result and the boxes it showed.
INT_PTR RunCompleteFormat(const std::string& card, const SystemRoots& roots,
                          std::vector<std::string>& boxes) {
    AnswerAll answers;
    CSDFmtDLG dlg(roots);
    dlg.m_strDrivePath = CString::FromUtf8(card);
    dlg.m_nModelNumber = kVt59;
    auto pressed = std::make_shared<bool>(false);
    auto finished = std::make_shared<bool>(false);
    test_progress::WhileOpen([&dlg, pressed, finished](CDialog& open) {
        if (*finished) {
            return true;
        }
        if (&open != &dlg) {
            return false;
        }
        if (*pressed) {
            // A start that left the dialog open shows as a wrong result, not as a test that hangs.
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        open.CheckRadioButton(CSDFmtDLG::kIdcQuick, CSDFmtDLG::kIdcComplete, CSDFmtDLG::kIdcComplete);
        *pressed = true;
        open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        return false;
    });
    const INT_PTR result = dlg.DoModal();
    *finished = true;
    boxes = answers.Texts();
    return result;
}

// The writes of a whole format worth a cut of their own: every write but those in the middle of a
// run of the data area's clearing, where each chunk leaves the card as the one before it did.
std::vector<std::size_t> CutsWorthTrying(const std::vector<std::uint64_t>& sectors) {
    const auto chunkAfter = [&](std::size_t i) {
        return i + 1 < sectors.size() && sectors[i + 1] == sectors[i] + CCardFormatter::kChunkSectors;
    };
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < sectors.size(); ++i) {
        std::size_t last = i;
        while (chunkAfter(last)) {
            ++last;
        }
        // A run of the clearing from i to last: its two first and last chunks and one between.
        const std::set<std::size_t> kept = {i, std::min(i + 1, last), i + (last - i) / 2, last - (last > i),
                                            last};
        for (const std::size_t k : kept) {
            cuts.push_back(k + 1);
        }
        i = last;
    }
    return cuts;
}

class UnfinishedFormat : public test_open::OpenWindowTest {
protected:
    // A sparse copy of the full-size sample under name, replacing one left by a case before.
    std::string CopyOfSample(const char* name) {
        const std::string copy = dir_.file(name);
        std::filesystem::remove(copy);
        EXPECT_TRUE(fixtures::CopySparseImage(
            fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, copy));
        return copy;
    }

    // The writes of a complete format of the sample that is not stopped.
    std::vector<std::uint64_t> WholeFormatWrites() {
        const std::string card = CopyOfSample("whole.img");
        const CardWrites writes;
        std::vector<std::string> boxes;
        EXPECT_EQ(IDOK, RunCompleteFormat(card, writes.Roots(), boxes)) << testing::PrintToString(boxes);
        return writes.Sectors();
    }

    // The window's lists of a card opened in it, and whether it opened.
    struct Opened {
        bool loaded = false;
        int normal = -1;
        int event = -1;
        int log = -1;
    };
    Opened OpenInWindow(const std::string& card) {
        Opened seen;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            Open(main, card);
            seen.loaded = main.IsSourceLoaded() != 0;
            const CPlayData& data = main.GetPlayData();
            seen.normal = data.GetNormalCount();
            seen.event = data.GetEventCount();
            seen.log = data.GetLogCount();
        });
        return seen;
    }
};

// The questions of a format started from the window's format command, and its end.
std::string FormatWarning(bool complete) {
    return std::string("警告：SDカードをフォーマットするとデータは消去されます。\n") +
           (complete ? "完全フォーマットには時間がかかります。\n" : "") +
           "記録設定 : SDカードの設定を維持\n\nフォーマットする場合は「OK」を、中止する場合は\n"
           "「キャンセル」をクリックしてください。";
}
const char* const kFormatSure = "本当にフォーマットしてもよろしいですか？\n\n"
                                "フォーマット中はSDカードを抜かないでください。";
constexpr int kFormatCommand = 370;
constexpr int kVt59Command = 450;

// What the open of a card a format may have left unfinished shows: the advice to format again
// first where the card shows an unfinished format (saying that the format erases the recordings
// where it lists any), never where it does not, and otherwise nothing but the warnings of damage
// the card shows, which the advice never hides.
const char* const kMirrorDamagedText =
    "SDカードの設定データの控えが壊れています。\n記録設定をSDカードに保存し直してください。";
const char* const kAreasUnreadableText = "このSDカードの記録領域を読み込むことができません。";
void ExpectOpenBoxes(const std::vector<std::string>& shown, bool unfinished, bool listed) {
    SCOPED_TRACE(testing::PrintToString(shown));
    std::set<std::string> warnings = {kAreasUnreadableText};
    for (const CopyFault primary : {CopyFault::kNone, CopyFault::kDamaged, CopyFault::kUnreadable}) {
        for (const CopyFault mirror : {CopyFault::kNone, CopyFault::kDamaged, CopyFault::kUnreadable}) {
            warnings.insert(DamagedCopyText(primary, mirror).ToUtf8());
        }
    }
    std::size_t next = 0;
    if (unfinished) {
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(shown[0], std::string(kCardFormatUnfinishedText) +
                                (listed ? std::string("\n\n") + kCardFormatErasesRecordingsText : ""));
        next = 1;
    }
    for (; next < shown.size(); ++next) {
        EXPECT_EQ(warnings.count(shown[next]), 1u) << shown[next];
    }
}

// A complete format of the sample stopped after one of its writes, from the first partition table
// to the last side file. The card opened in the window then says that its format did not finish,
// as long as the format had not named the volume, its last step but the side files; where it still
// lists the recordings its recorder partition held, the advice says that the format erases them,
// and the damage the card shows (the copy of its settings the new table's end lacks) is told
// beside it. The format started from the window as the
// user starts it (the start button pressed, on the kind of format the dialog offers) finishes
// without a word but its end text, and the card then opens empty and without a message, its FAT
// volume whole.
TEST_F(UnfinishedFormat, AFormatStartedAgainFinishesWhereverTheLastOneStopped) {
    const std::vector<std::uint64_t> whole = WholeFormatWrites();
    // The volume is named in its boot sector after the data area is cleared: the last write to
    // the first partition's first sector.
    std::size_t named = 0;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (whole[i] == 63) {
            named = i + 1;
        }
    }
    ASSERT_GT(named, 12u);
    // The recorder's partition stays where it was, and the format first writes into it with the
    // settings: a format stopped before them left every recording, which the card still lists.
    const fixtures::Bytes sampleTable = fixtures::ReadImageSector(
        fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, 0);
    const std::uint64_t recorderArea = fixtures::PeekU32(sampleTable, 446 + 16 + 8);
    const auto firstRecorderWrite =
        std::find_if(whole.begin(), whole.end(), [&](std::uint64_t s) { return s >= recorderArea; });
    ASSERT_NE(firstRecorderWrite, whole.end());
    const std::size_t keepsRecordings = static_cast<std::size_t>(firstRecorderWrite - whole.begin());
    ASSERT_GT(keepsRecordings, 1u);
    for (const std::size_t cut : CutsWorthTrying(whole)) {
        SCOPED_TRACE("stopped after write " + std::to_string(cut) + " of " + std::to_string(whole.size()) +
                     " (sector " + std::to_string(whole[cut - 1]) + ")");
        const std::string card = CopyOfSample("cut.img");
        std::vector<std::string> boxes;
        RunCompleteFormat(card, CardWrites(cut).Roots(), boxes);
        const bool unfinished = cut < named;
        EXPECT_EQ(ShowsUnfinishedFormat(CString::FromUtf8(card), {}), unfinished);

        bool offeredQuick = false;
        {
            CPexorin_MFCDlg dialog;
            Run(dialog, [&](CPexorin_MFCDlg& main) {
                std::vector<std::string> shown;
                {
                    AnswerAll answers;
                    Open(main, card);
                    shown = answers.Texts();
                }
                const CPlayData& data = main.GetPlayData();
                const bool listed = main.IsSourceLoaded() &&
                                    data.GetNormalCount() + data.GetEventCount() + data.GetLogCount() > 0;
                ExpectOpenBoxes(shown, unfinished, listed);
                if (cut <= keepsRecordings) {
                    // The settings the card had are read at the head of its recorder partition,
                    // whose new end holds no mirror of them: the user is told so, beside the advice.
                    EXPECT_NE(std::find(shown.begin(), shown.end(), kMirrorDamagedText), shown.end())
                        << testing::PrintToString(shown);
                }
                if (cut <= keepsRecordings) {
                    EXPECT_TRUE(main.IsSourceLoaded());
                    EXPECT_EQ(main.GetPlayData().GetNormalCount(), 6);
                    EXPECT_EQ(main.GetPlayData().GetEventCount(), 2);
                    // The sample's log ring fills the end of its recorder partition, which the
                    // new table ends at its last whole cylinder, short of the card's end: the log
                    // is out of reach.
                }
                if (!main.IsSourceLoaded()) {
                    // A card the window could not open: the user picks the model and the card.
                    main.SendMessage(WM_COMMAND, MAKEWPARAM(kVt59Command, 0), 0);
                    picker_.places.push_back(card);
                }
                unexpectedBoxes_.Expect(FormatWarning(unfinished), IDOK)
                    .Expect(kFormatSure, IDOK)
                    .Expect(kFormatDone, IDOK);
                test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
                    offeredQuick = open.GetDlgItem(CSDFmtDLG::kIdcQuick)->IsWindowEnabled();
                    open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
                });
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
                EXPECT_FALSE(main.IsSourceLoaded()) << "a completed format closes the data folder";
            });
        }
        unexpectedBoxes_.Verify();
        EXPECT_EQ(offeredQuick, !unfinished);
        EXPECT_FALSE(ShowsUnfinishedFormat(CString::FromUtf8(card), {}));
        const Opened opened = OpenInWindow(card);
        unexpectedBoxes_.Verify();
        EXPECT_EQ(opened.normal, 0);
        EXPECT_EQ(opened.event, 0);
        EXPECT_EQ(opened.log, 0);
        const fixtures::Bytes mbr = fixtures::ReadImageSector(card, 0);
        const fixtures::ToolRun fsck =
            fixtures::CheckFatVolume(card, fixtures::PeekU32(mbr, 446 + 8), fixtures::PeekU32(mbr, 446 + 12));
        EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
        if (HasFailure()) {
            break;
        }
    }
}

// A blank card whose first complete format stopped after its partition table holds no settings at
// all: the window does not take it for a card that is no recorder's (the check of its first
// partition's boot sector), but says that its format did not finish.
TEST_F(UnfinishedFormat, ABlankCardWhoseFormatStoppedAfterItsTableSaysSo) {
    const std::string card = dir_.file("blank.img");
    fixtures::CreateSparseImage(card, fixtures::SampleCard::kFullSizeSectors);
    CCardFormatter formatter;
    ASSERT_TRUE(formatter.PartitionCard(CString::FromUtf8(card), kRawCardFatBytes));
    unexpectedBoxes_.Expect(kCardFormatUnfinishedText, IDOK);
    const Opened opened = OpenInWindow(card);
    unexpectedBoxes_.Verify();
    EXPECT_FALSE(opened.loaded);
}

// A card whose first partition a PC's formatter made again, with no label (so "NO NAME" under the
// OEM name "MSDOS5.0", as the format itself leaves its volume until it names it), or whose first
// partition's boot sector is damaged, on the table a complete format writes: the card is opened
// as any card with its recordings and its own warnings (a card whose boot sector is damaged is
// refused as any such card), never told that its format did not finish, and the format dialog
// offers the quick format where the card holds a FAT volume the quick format can keep (a damaged
// boot sector leaves none: the complete format only).
TEST_F(UnfinishedFormat, AVolumeAPcMadeOrADamagedBootSectorIsNoUnfinishedFormat) {
    const std::string sample = fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage;
    const fixtures::Bytes sampleTable = fixtures::ReadImageSector(sample, 0);
    const std::uint64_t oldAreaLast =
        fixtures::PeekU32(sampleTable, 446 + 16 + 8) + fixtures::PeekU32(sampleTable, 446 + 16 + 12) - 1;
    std::array<BYTE, 512> table{};
    ASSERT_TRUE(
        CCardFormatter::RawCardTable(static_cast<DWORD>(fixtures::SampleCard::kFullSizeSectors), table));
    const fixtures::Bytes formatTable(table.begin(), table.end());
    const std::uint64_t volumeFirst = fixtures::PeekU32(formatTable, 446 + 8);
    const std::uint64_t volumeSectors = fixtures::PeekU32(formatTable, 446 + 12);
    const std::uint64_t newAreaLast =
        fixtures::PeekU32(formatTable, 446 + 16 + 8) + fixtures::PeekU32(formatTable, 446 + 16 + 12) - 1;
    ASSERT_LT(newAreaLast, oldAreaLast);

    const auto pcVolume = [&](const std::string& card) {
        const fixtures::ToolRun made = fixtures::FormatFat16AsPc(card, volumeFirst, volumeSectors);
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const fixtures::Bytes boot = fixtures::ReadImageSector(card, volumeFirst);
        ASSERT_EQ(std::string(boot.begin() + 3, boot.begin() + 11), "MSDOS5.0");
        ASSERT_EQ(std::string(boot.begin() + 43, boot.begin() + 54), "NO NAME    ");
    };
    const auto formatted = [&](const std::string& card) {
        std::vector<std::string> boxes;
        ASSERT_EQ(IDOK, RunCompleteFormat(card, {}, boxes)) << testing::PrintToString(boxes);
    };
    // The sample's recordings under the table a complete format writes: the settings at the head
    // of the recorder partition are the sample's, and its mirror set is either left where the
    // sample's table ends or moved to the new end with the sectors before it. Its log area runs on
    // to the card's end, past the new table's end, which the user is told.
    const auto sampleUnderFormatTable = [&](const std::string& card, bool mirrorMoved) {
        fixtures::WriteImageSector(card, 0, formatTable);
        pcVolume(card);
        if (mirrorMoved) {
            for (std::uint64_t back = 0; back < 64; ++back) {
                fixtures::WriteImageSector(card, newAreaLast - back,
                                           fixtures::ReadImageSector(sample, oldAreaLast - back));
            }
        }
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& card)> make;
        bool opens;
        int normal;
        int event;
        std::vector<std::string> boxes;
        bool offersQuick = true;
    };
    const Case cases[] = {
        {"formatted completely, its volume made again by a PC",
         [&](const std::string& card) {
             formatted(card);
             pcVolume(card);
         },
         false,
         0,
         0,
         {}},
        {"the sample's recordings under a PC's volume, the mirror set where the sample's table has it",
         [&](const std::string& card) { sampleUnderFormatTable(card, false); },
         true,
         6,
         2,
         {kMirrorDamagedText, kAreasUnreadableText}},
        {"the sample's recordings under a PC's volume, the mirror set at the new end",
         [&](const std::string& card) { sampleUnderFormatTable(card, true); },
         true,
         6,
         2,
         {kAreasUnreadableText}},
        {"formatted completely, its first partition's boot sector damaged",
         [&](const std::string& card) {
             formatted(card);
             fixtures::WriteImageSector(card, volumeFirst, fixtures::Bytes(512, 0));
         },
         false,
         0,
         0,
         {"有効なSDカードではありません。(5:3)"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = CopyOfSample("pc.img");
        c.make(card);
        if (HasFailure()) {
            break;
        }
        EXPECT_FALSE(ShowsUnfinishedFormat(CString::FromUtf8(card), {}));
        bool offeredQuick = false;
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            std::vector<std::string> shown;
            {
                AnswerAll answers;
                Open(main, card);
                shown = answers.Texts();
            }
            EXPECT_EQ(shown, c.boxes);
            EXPECT_EQ(main.IsSourceLoaded() != 0, c.opens);
            if (c.opens) {
                EXPECT_EQ(main.GetPlayData().GetNormalCount(), c.normal);
                EXPECT_EQ(main.GetPlayData().GetEventCount(), c.event);
            } else {
                main.SendMessage(WM_COMMAND, MAKEWPARAM(kVt59Command, 0), 0);
                picker_.places.push_back(card);
            }
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
                offeredQuick = open.GetDlgItem(CSDFmtDLG::kIdcQuick)->IsWindowEnabled();
                open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            });
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
        });
        unexpectedBoxes_.Verify();
        EXPECT_EQ(offeredQuick, c.offersQuick);
        if (HasFailure()) {
            break;
        }
    }
}

// A complete format started from the window on the sample it shows, which ends after it wrote to
// the card: cancelled by the user in the clearing of the data area, stopped by a write the card
// refuses there, or finished. The window then lists nothing of what the card held before (the
// recording areas are new, their first chunk already cleared), and nothing of it plays.
TEST_F(UnfinishedFormat, AFormatThatWroteToTheCardLeavesNoErasedRecordingListed) {
    // The clearing of the data area: the first of the writes one chunk after another in the
    // recorder's partition. The case stops at its second chunk, the first one cleared.
    const std::vector<std::uint64_t> whole = WholeFormatWrites();
    const fixtures::Bytes sampleTable = fixtures::ReadImageSector(
        fixtures::SampleCardFolder() + "/" + fixtures::SampleCard::kFullSizeImage, 0);
    const std::uint64_t recorderArea = fixtures::PeekU32(sampleTable, 446 + 16 + 8);
    std::uint64_t dataFirst = 0;
    for (std::size_t i = 0; i + 1 < whole.size() && dataFirst == 0; ++i) {
        if (whole[i] >= recorderArea && whole[i + 1] == whole[i] + CCardFormatter::kChunkSectors) {
            dataFirst = whole[i];
        }
    }
    ASSERT_NE(dataFirst, 0u);
    const std::uint64_t stopAt = dataFirst + CCardFormatter::kChunkSectors;
    const char* const kFormatFailed =
        "SDカードのフォーマットが完了していません。\n最初からやり直してください。";

    enum class End { kCancelled, kWriteFault, kFinished };
    struct Case {
        const char* what;
        End end;
        std::vector<std::string> endBoxes;
    };
    const Case cases[] = {
        {"cancelled in the clearing", End::kCancelled, {kFormatFailed}},
        {"a write refused in the clearing", End::kWriteFault, {kCardWriteFailedText, kFormatFailed}},
        {"finished", End::kFinished, {kFormatDone}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string card = CopyOfSample("stopped.img");
        settings_test::ZeroFillCanceller canceller(stopAt);
        SystemRoots roots;
        if (c.end == End::kCancelled) {
            roots = canceller.Roots();
        } else if (c.end == End::kWriteFault) {
            roots.writeFault = [stopAt](std::uint64_t sector) { return sector == stopAt; };
        }
        CPexorin_MFCDlg dialog;
        Run(dialog, [&](CPexorin_MFCDlg& main) {
            main.SetSystemRoots(roots);
            Open(main, card);
            unexpectedBoxes_.Verify();
            ASSERT_TRUE(main.IsSourceLoaded());
            ASSERT_EQ(main.GetPlayData().GetNormalCount(), fixtures::SampleCard::kRawNormalRecordings);
            ASSERT_EQ(main.GetPlayData().GetEventCount(), fixtures::SampleCard::kEventRecordings);
            ASSERT_FALSE(test_open::ColumnTexts(main, 0).empty());
            // Recording 1 is loaded, as the user plays it: its first chunk is what the format
            // clears first.
            test_open::SetRowChecked(main, 0, true);
            Click(main, mainwnd::kLoad);
            ASSERT_TRUE(main.IsRecordingLoaded());

            unexpectedBoxes_.Expect(FormatWarning(true), IDOK).Expect(kFormatSure, IDOK);
            for (const std::string& text : c.endBoxes) {
                unexpectedBoxes_.Expect(text, IDOK);
            }
            if (c.end == End::kCancelled) {
                canceller.Arm();
            }
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& open) {
                open.CheckRadioButton(CSDFmtDLG::kIdcQuick, CSDFmtDLG::kIdcComplete, CSDFmtDLG::kIdcComplete);
                open.SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
            });
            main.SendMessage(WM_COMMAND, MAKEWPARAM(kFormatCommand, 0), 0);
            unexpectedBoxes_.Verify();

            EXPECT_FALSE(main.IsSourceLoaded());
            EXPECT_FALSE(main.IsRecordingLoaded());
            EXPECT_EQ(main.GetPlayData().GetNormalCount(), 0);
            EXPECT_EQ(main.GetPlayData().GetEventCount(), 0);
            EXPECT_EQ(main.GetPlayData().GetLogCount(), 0);
            EXPECT_TRUE(test_open::ColumnTexts(main, 0).empty());
        });
        if (c.end == End::kCancelled) {
            EXPECT_TRUE(canceller.Cancelled());
        }
        // The chunk before the stop was cleared: the card no longer holds what was listed there.
        EXPECT_EQ(fixtures::ReadImageSector(card, dataFirst), fixtures::Bytes(512, 0));
        if (HasFailure()) {
            break;
        }
    }
}

// The card check the settings command makes before it reads the card: a card whose format stopped
// after its partition table, whose recorder partition still holds the sample's settings and
// recordings, is advised to be formatted again with the word that the format erases them, and the
// copy of its settings the new table's end lacks is told in the same notice.
TEST_F(UnfinishedFormat, TheCardCheckAdvisesTheFormatWithItsErasureBesideTheDamage) {
    const std::string card = CopyOfSample("table.img");
    std::vector<std::string> boxes;
    RunCompleteFormat(card, CardWrites(1).Roots(), boxes);
    ASSERT_TRUE(ShowsUnfinishedFormat(CString::FromUtf8(card), {}));
    CPasswdDLG check;
    EXPECT_NE(check.ReadStoredPassword(CString::FromUtf8(card), CSourceInfo::kRawFamily),
              CPasswdDLG::kCardInvalid);
    EXPECT_EQ(check.DamagedCopyNotice().ToUtf8(), std::string(kCardFormatUnfinishedText) + "\n\n" +
                                                      kCardFormatErasesRecordingsText + "\n\n" +
                                                      kMirrorDamagedText);
}

} // namespace unfinished_format_test
