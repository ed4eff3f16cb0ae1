// The questions a family dialog's save asks, by answer, for each family on cards poked byte by
// byte: whether it writes, and whether it gives the recordings up (a new format id and advanced
// pass counters) or keeps them. One table of cases, run for every family; a family supplies its
// card, its edits with and without a change of the recording layout, and the sectors it writes.
#include "tests/fixtures/byte_pokes.h"
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "backup/backup_dlg.h"
#include "tests/settings/families/jx_card.h"
#include "tests/settings/families/mc_card.h"
#include "tests/settings/families/rk_card.h"

#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace family_save_questions_tests {

using settings_test::kBackupQuestion;
using settings_test::kConfirm;
using settings_test::kDeleteQuestion;

namespace {

using fixtures::Bytes;
using fixtures::PeekU16;
using fixtures::PeekU32;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;

// The block's model code and its three pass counters (normal, event, log).
constexpr std::size_t kModelCode = 476;
constexpr std::size_t kCounters = 480;

// What the card's block names: the family's model, none of the table, a model of another family,
// or VT-51, which every family's dialog but the NS family's takes for none of the table.
enum class Stored { Model, None, OtherFamily, Vt51 };

// The block's checksum as the recorders check it: twice the byte sum of the block without its
// checksum, and of the sub-block where the family keeps one.
std::uint16_t BlockChecksum(const Bytes& block, const Bytes* subBlock) {
    const std::size_t at = fixtures::FormatBlockBytes::kChecksum;
    std::uint16_t sum = static_cast<std::uint16_t>(fixtures::ByteSum(block, 0, at) +
                                                   fixtures::ByteSum(block, at + 2, 512 - at - 2));
    if (subBlock != nullptr) {
        sum = static_cast<std::uint16_t>(sum + fixtures::ByteSum(*subBlock, 0, 512));
    }
    return static_cast<std::uint16_t>(2 * sum);
}

// The model codes of VT-19 (an MC model), RK-43 and VT-51.
constexpr std::uint32_t kVt19Code = 4;
constexpr std::uint32_t kRk43Code = 28;
constexpr std::uint32_t kVt51Code = 34;

// A card of the family's model (or of none of the table), with recordings newer than its counters
// where asked; the dialog opened on it; a change that keeps the recording layout and two that
// change it; the sectors a save writes.
struct JxFamily {
    using Dialog = CQLJXCfgDLG;
    using Card = jx_test::JxCard;
    static constexpr int kModel = 45;
    static std::unique_ptr<Card> MakeCard(Stored stored, bool newer) {
        jx_test::JxBlock block;
        block.model = stored == Stored::Model ? kModel : 0;
        block.otherCode = stored == Stored::OtherFamily ? kVt19Code : stored == Stored::Vt51 ? kVt51Code : 0;
        Card::Options options;
        options.recordings = newer;
        return std::make_unique<Card>(block, options);
    }
    static void Open(Dialog& dlg, Card& card) { jx_test::OpenOn(dlg, card, kModel); }
    static void KeepLayout(Dialog& dlg) { jx_test::Pick(dlg, Dialog::kIdcAudioRec, 1); }
    static void ChangeMethod(Dialog& dlg) {
        jx_test::Pick(dlg, Dialog::kIdcRecMode, 1, &Dialog::OnCbnSelchangeRecordingMethod);
    }
    static void ChangeHistory(Dialog& dlg) { jx_test::Pick(dlg, Dialog::kIdcHistoryFrameRate, 1); }
    static std::set<std::uint64_t> Written(const Card& card) {
        return {card.P(), card.P() + 1, card.E() - 1, card.E()};
    }
    static std::uint32_t StoredCode() { return jx_test::ModelOf(kModel).code; }
    static std::uint16_t Checksum(const Card& card, const Bytes& block) {
        const Bytes sub = card.Sector(card.P() + 1);
        return BlockChecksum(block, &sub);
    }
};

struct McFamily {
    using Dialog = CQLMCCfgDLG;
    using Card = mc_test::McCard;
    static constexpr int kModel = 59;
    static std::unique_ptr<Card> MakeCard(Stored stored, bool newer) {
        mc_test::McBlock block;
        block.model = stored == Stored::Model ? kModel : 0;
        block.otherCode = stored == Stored::OtherFamily ? kRk43Code : stored == Stored::Vt51 ? kVt51Code : 0;
        Card::Options options;
        options.recordings = newer;
        return std::make_unique<Card>(block, options);
    }
    static void Open(Dialog& dlg, Card& card) { mc_test::OpenOn(dlg, card, kModel); }
    static void KeepLayout(Dialog& dlg) { mc_test::Pick(dlg, Dialog::kIdcAudioRec, 1); }
    static void ChangeMethod(Dialog& dlg) {
        mc_test::Pick(dlg, Dialog::kIdcRecMode, 0, &Dialog::OnCbnSelchangeRecMode);
    }
    static void ChangeHistory(Dialog& dlg) { mc_test::Pick(dlg, Dialog::kIdcHistoryRecTime, 2); }
    static std::set<std::uint64_t> Written(const Card& card) {
        return {card.P(), card.P() + 1, card.E() - 1, card.E()};
    }
    static std::uint32_t StoredCode() { return mc_test::ModelOf(kModel).code; }
    static std::uint16_t Checksum(const Card& card, const Bytes& block) {
        const Bytes sub = card.Sector(card.P() + 1);
        return BlockChecksum(block, &sub);
    }
};

// RK-43 keeps no sub-block: a save writes the block and its mirror only.
struct RkFamily {
    using Dialog = CQLRKDCfgDLG;
    using Card = rk_test::RkCard;
    static std::unique_ptr<Card> MakeCard(Stored stored, bool newer) {
        rk_test::RkBlock block;
        switch (stored) {
        case Stored::Model:
            block.code = StoredCode();
            break;
        case Stored::None:
            block.code = 0xFFFFFFFF;
            break;
        case Stored::OtherFamily:
            block.code = kVt19Code;
            break;
        case Stored::Vt51:
            // The window lets RK-43 edit a VT-51 card: the two lay their areas out alike.
            block.code = kVt51Code;
            break;
        }
        Card::Options options;
        options.recordings = newer;
        return std::make_unique<Card>(block, options);
    }
    static void Open(Dialog& dlg, Card& card) { rk_test::OpenOn(dlg, card); }
    static void KeepLayout(Dialog& dlg) { rk_test::Pick(dlg, Dialog::kIdcBeep, 1); }
    static void ChangeMethod(Dialog& dlg) {
        rk_test::Pick(dlg, Dialog::kIdcRecMode, 0, &Dialog::OnCbnSelchangeRecordingMethod);
    }
    static void ChangeHistory(Dialog& dlg) { rk_test::Pick(dlg, Dialog::kIdcHistoryRecTime, 1); }
    static std::set<std::uint64_t> Written(const Card& card) { return {card.P(), card.E()}; }
    static std::uint32_t StoredCode() { return kRk43Code; }
    static std::uint16_t Checksum(const Card&, const Bytes& block) { return BlockChecksum(block, nullptr); }
};

template <class Family> class FamilySaveQuestions : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

using Families = ::testing::Types<JxFamily, McFamily, RkFamily>;
class FamilyName {
public:
    template <class Family> static std::string GetName(int) {
        if constexpr (std::is_same_v<Family, JxFamily>) {
            return "Jx";
        } else if constexpr (std::is_same_v<Family, McFamily>) {
            return "Mc";
        } else {
            return "Rk";
        }
    }
};
TYPED_TEST_SUITE(FamilySaveQuestions, Families, FamilyName);

// What a save asks, by answer, and whether it writes, gives the recordings up or stops: a change
// of the recording layout on a card with newer recordings asks for a backup and then whether to
// delete them; so does any save on a card of no model of the table (VT-51's among them) that holds
// newer recordings, which it gives up only after the answer, and a card of another family's model
// is asked about as a layout change. A card without newer recordings keeps its layout unasked.
TYPED_TEST(FamilySaveQuestions, TheQuestionsDecideWhatIsWritten) {
    using Family = TypeParam;
    using D = typename Family::Dialog;
    enum class Edit { None, KeepLayout, ChangeMethod, ChangeHistory };
    struct QuestionCase {
        const char* name;
        Stored stored;
        bool newer;
        Edit edit;
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool written;
        bool renumbered;
    };
    const std::vector<std::string> all = {kConfirm, kBackupQuestion, kDeleteQuestion};
    const QuestionCase cases[] = {
        {"nothing changed", Stored::Model, true, Edit::None, {}, {}, false, false},
        {"answered no", Stored::Model, false, Edit::KeepLayout, {IDNO}, {kConfirm}, false, false},
        {"the layout change refused",
         Stored::Model,
         true,
         Edit::ChangeMethod,
         {IDNO},
         {kConfirm},
         false,
         false},
        {"no layout change, nothing newer",
         Stored::Model,
         false,
         Edit::KeepLayout,
         {IDYES},
         {kConfirm},
         true,
         false},
        {"no layout change, newer recordings",
         Stored::Model,
         true,
         Edit::KeepLayout,
         {IDYES},
         {kConfirm},
         true,
         false},
        {"layout change, nothing newer",
         Stored::Model,
         false,
         Edit::ChangeMethod,
         {IDYES},
         {kConfirm},
         true,
         false},
        {"layout change, newer, cancelled",
         Stored::Model,
         true,
         Edit::ChangeMethod,
         {IDYES, IDCANCEL},
         {kConfirm, kBackupQuestion},
         false,
         false},
        {"layout change, newer, no backup, kept",
         Stored::Model,
         true,
         Edit::ChangeHistory,
         {IDYES, IDNO, IDNO},
         all,
         false,
         false},
        {"layout change, newer, no backup, given up",
         Stored::Model,
         true,
         Edit::ChangeHistory,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
        {"method change, newer, no backup, given up",
         Stored::Model,
         true,
         Edit::ChangeMethod,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
        {"a card of no model with newer recordings",
         Stored::None,
         true,
         Edit::KeepLayout,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
        {"a card of no model, giving its recordings up refused",
         Stored::None,
         true,
         Edit::KeepLayout,
         {IDYES, IDNO, IDNO},
         all,
         false,
         false},
        {"a card of no model, the backup cancelled",
         Stored::None,
         true,
         Edit::KeepLayout,
         {IDYES, IDCANCEL},
         {kConfirm, kBackupQuestion},
         false,
         false},
        {"a card of no model, nothing edited",
         Stored::None,
         true,
         Edit::None,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
        {"a card of no model, nothing newer",
         Stored::None,
         false,
         Edit::KeepLayout,
         {IDYES},
         {kConfirm},
         true,
         false},
        {"a VT-51 card, a beep change refused",
         Stored::Vt51,
         true,
         Edit::KeepLayout,
         {IDYES, IDNO, IDNO},
         all,
         false,
         false},
        {"a VT-51 card, a beep change given up",
         Stored::Vt51,
         true,
         Edit::KeepLayout,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
        {"a VT-51 card, nothing newer",
         Stored::Vt51,
         false,
         Edit::KeepLayout,
         {IDYES},
         {kConfirm},
         true,
         false},
        {"a card of another family's model",
         Stored::OtherFamily,
         true,
         Edit::None,
         {IDYES, IDNO, IDYES},
         all,
         true,
         true},
    };
    for (const QuestionCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<typename Family::Card> card = Family::MakeCard(c.stored, c.newer);
        const Bytes before = card->Sector(card->P());
        const std::string snapshot = card->Snapshot();
        AnsweringPresenter prompts(c.answers);
        D dlg;
        Family::Open(dlg, *card);
        switch (c.edit) {
        case Edit::None:
            break;
        case Edit::KeepLayout:
            Family::KeepLayout(dlg);
            break;
        case Edit::ChangeMethod:
            Family::ChangeMethod(dlg);
            break;
        case Edit::ChangeHistory:
            Family::ChangeHistory(dlg);
            break;
        }
        dlg.OnBnClickedSaveToCard();
        EXPECT_EQ(prompts.Texts(), c.texts);
        const std::set<std::uint64_t> changed = card->ChangedSince(snapshot);
        if (!c.written) {
            EXPECT_TRUE(changed.empty());
            // With nothing changed there is nothing to ask and the dialog closes as saved; a
            // question answered against the save keeps it open.
            EXPECT_EQ(dlg.IsEnding(), c.texts.empty());
            if (c.texts.empty()) {
                EXPECT_EQ(dlg.GetEndResult(), IDOK);
            }
            continue;
        }
        EXPECT_EQ(dlg.GetEndResult(), IDOK);
        EXPECT_EQ(changed, Family::Written(*card));
        const Bytes after = card->Sector(card->P());
        EXPECT_EQ(card->Sector(card->E()), after);
        EXPECT_EQ(PeekU8(after, 0), c.renumbered ? PeekU8(before, 0) + 1 : PeekU8(before, 0));
        EXPECT_EQ(PeekU8(after, 511), PeekU8(after, 0));
        EXPECT_EQ(PeekU16(after, fixtures::FormatBlockBytes::kChecksum), Family::Checksum(*card, after));
        // Giving the recordings up moves each pass counter on by one.
        const std::uint32_t step = c.renumbered ? 1 : 0;
        for (std::size_t counter = kCounters; counter < kCounters + 12; counter += 4) {
            EXPECT_EQ(PeekU32(after, counter), PeekU32(before, counter) + step) << counter;
        }
        EXPECT_EQ(PeekU32(after, kModelCode), Family::StoredCode());
    }
}

// Yes to the backup before the recordings are given up: the backup dialog opens on the card's
// lists (read for it) in all mode, since every recording goes, not only those ticked in the main
// window's list; closed without a backup, the user is told so, and the save still asks and gives
// the recordings up.
TYPED_TEST(FamilySaveQuestions, TheBackupBeforeGivingTheRecordingsUpOffersThemAll) {
    using Family = TypeParam;
    using D = typename Family::Dialog;
    const std::unique_ptr<typename Family::Card> card = Family::MakeCard(Stored::Model, true);
    const Bytes before = card->Sector(card->P());
    AnsweringPresenter prompts({IDYES, IDYES, IDOK, IDYES});
    D dlg;
    Family::Open(dlg, *card);
    Family::ChangeMethod(dlg);
    int allMode = -1;
    int family = 0;
    bool listsDisabled = false;
    test_progress::OnNextDialog<CBackupDLG>([&](CBackupDLG& backup) {
        allMode = backup.m_bAllMode;
        family = backup.m_nFamily;
        listsDisabled = !backup.GetDlgItem(CBackupDLG::kIdcNormalList)->IsWindowEnabled() &&
                        !backup.GetDlgItem(CBackupDLG::kIdcAll)->IsWindowEnabled();
        backup.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    dlg.OnBnClickedSaveToCard();
    EXPECT_EQ(allMode, 1);
    EXPECT_EQ(family, 0x10);
    EXPECT_TRUE(listsDisabled);
    EXPECT_EQ(prompts.Texts(),
              (std::vector<std::string>{kConfirm, kBackupQuestion, "バックアップは作成されませんでした。",
                                        kDeleteQuestion}));
    EXPECT_EQ(dlg.GetEndResult(), IDOK);
    EXPECT_EQ(PeekU8(card->Sector(card->P()), 0), PeekU8(before, 0) + 1);
}

} // namespace

} // namespace family_save_questions_tests
