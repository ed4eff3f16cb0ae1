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
#include "settings/sd_fmt_dlg.h"
#include "tests/app/progress/ui_test_support.h"
#include "tests/app/test_open_support.h"

#include <algorithm>
#include <filesystem>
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

// A complete format of the sample stopped after one of its writes, from the first partition table
// to the last side file. The card opened in the window then says that its format did not finish
// and nothing else (neither that a copy of its settings is damaged, which the save it advises
// would refuse to mend, nor that its recording areas cannot be read) as long as the format had not
// named the volume, its last step but the side files. The format started from the window as the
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
                if (unfinished) {
                    unexpectedBoxes_.Expect(kCardFormatUnfinishedText, IDOK);
                }
                Open(main, card);
                unexpectedBoxes_.Verify();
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

} // namespace unfinished_format_test
