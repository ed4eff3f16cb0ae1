// A save that gives no recordings up, for every family that keeps its settings in the card's format
// block: a setting that does not decide the layout (the sound, the beep), changed and saved with
// はい through the dialog's own save, leaves the area table of the block and its mirror as the card
// had it, and the card lists the same recordings and logs afterwards. The cards are laid out as
// the recorders lay them out, not as the program would compute it from the settings. A card whose
// block sets are of another size than the family's save writes cannot keep its areas: the same
// save then gives its recordings up, and only after the user said so.
#include "tests/fixtures/format_block_bytes.h"
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/fn_card.h"
#include "tests/settings/families/jx_card.h"
#include "tests/settings/families/mc_card.h"
#include "tests/settings/families/ns_card.h"
#include "tests/settings/families/rk_card.h"
#include "tests/settings/families/sc_card.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/families/fn_cfg_dlg.h"
#include "settings/families/ql_jx_cfg_dlg.h"
#include "settings/families/ql_mc_cfg_dlg.h"
#include "settings/families/ql_ns_cfg_dlg.h"
#include "settings/families/ql_rkd_cfg_dlg.h"
#include "settings/families/ql_sc_cfg_dlg.h"
#include "settings/ql_cfg_dlg.h"

#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace family_save_keeps_areas_tests {

namespace {

using fixtures::Bytes;
using fixtures::FormatBlockBytes;
using settings_test::AnsweringPresenter;
using settings_test::kBackupQuestion;
using settings_test::kConfirm;
using settings_test::kDeleteQuestion;

// The area table: the extra areas C to F, then the normal, event and log areas, first and last
// sector of each.
constexpr std::size_t kAreaTable = FormatBlockBytes::kAreaTable;
constexpr std::size_t kAreaTableEnd = FormatBlockBytes::kLogAreaEnd + 4;

// The table's sector numbers, in the order the block holds them.
std::vector<std::uint32_t> AreaTable(const Bytes& block) {
    std::vector<std::uint32_t> table;
    for (std::size_t at = kAreaTable; at < kAreaTableEnd; at += 4) {
        table.push_back(fixtures::PeekU32(block, at));
    }
    return table;
}

// What the card lists when the program reads it anew.
struct Lists {
    WORD normal = 0;
    WORD event = 0;
    WORD log = 0;
    bool operator==(const Lists&) const = default;
};

Lists ListsOf(const CString& path) {
    CCardReader reader;
    CPlayData data;
    data.SetRawSourceInfo(path, 0, CRawCardData::kCardSource, &reader);
    EXPECT_TRUE(data.LoadCardFormat(path, true));
    EXPECT_EQ(data.LoadListsRaw(), 1);
    return {data.GetNormalCount(), data.GetEventCount(), data.GetLogCount()};
}

std::ostream& operator<<(std::ostream& out, const Lists& lists) {
    return out << lists.normal << " normal, " << lists.event << " event, " << lists.log << " log";
}

// Each family: its card with recordings newer than the block's counters, and the save of one
// setting that leaves the layout alone, through the dialog as the user drives it; the save's
// end result (0 or IDCANCEL when the dialog stayed open). Some families also make a card whose
// block sets the save writes at another size (with or without newer recordings).
struct McFamily {
    static constexpr const char* kName = "Mc";
    using Card = mc_test::McCard;
    static std::unique_ptr<Card> MakeCard() {
        Card::Options options;
        options.recordings = true;
        return std::make_unique<Card>(mc_test::McBlock{}, options);
    }
    // A VT-59 with two sub-blocks: the save writes one.
    static std::unique_ptr<Card> MakeCardOfOtherBlockSets(bool newer) {
        Card::Options options;
        options.recordings = newer;
        options.subBlocks = 2;
        return std::make_unique<Card>(mc_test::McBlock{}, options);
    }
    static INT_PTR Save(Card& card) {
        CQLMCCfgDLG dlg;
        mc_test::OpenOn(dlg, card, 59);
        mc_test::Pick(dlg, CQLMCCfgDLG::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        return dlg.IsEnding() ? dlg.GetEndResult() : 0;
    }
};

struct JxFamily {
    static constexpr const char* kName = "Jx";
    using Card = jx_test::JxCard;
    static std::unique_ptr<Card> MakeCard() {
        Card::Options options;
        options.recordings = true;
        return std::make_unique<Card>(jx_test::JxBlock{}, options);
    }
    static INT_PTR Save(Card& card) {
        CQLJXCfgDLG dlg;
        jx_test::OpenOn(dlg, card, 45);
        jx_test::Pick(dlg, CQLJXCfgDLG::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        return dlg.IsEnding() ? dlg.GetEndResult() : 0;
    }
};

struct RkFamily {
    static constexpr const char* kName = "Rk";
    using Card = rk_test::RkCard;
    static std::unique_ptr<Card> MakeCard() {
        Card::Options options;
        options.recordings = true;
        return std::make_unique<Card>(rk_test::RkBlock{}, options);
    }
    static INT_PTR Save(Card& card) {
        CQLRKDCfgDLG dlg;
        rk_test::OpenOn(dlg, card);
        rk_test::Pick(dlg, CQLRKDCfgDLG::kIdcBeep, 1);
        dlg.OnBnClickedSaveToCard();
        return dlg.IsEnding() ? dlg.GetEndResult() : 0;
    }
};

struct ScFamily {
    static constexpr const char* kName = "Sc";
    using Card = sc_test::ScCard;
    static std::unique_ptr<Card> MakeCard() {
        Card::Options options;
        options.recordings = true;
        return std::make_unique<Card>(options, sc_test::Poke{});
    }
    static INT_PTR Save(Card& card) {
        CQLSCCfgDLG dlg;
        sc_test::OpenOn(dlg, card);
        sc_test::Pick(dlg, CQLSCCfgDLG::kIdcAudioRec, 1);
        dlg.OnBnClickedSaveToCard();
        return dlg.IsEnding() ? dlg.GetEndResult() : 0;
    }
};

struct NsFamily {
    static constexpr const char* kName = "Ns";
    using Card = ns_test::NsCard;
    static std::unique_ptr<Card> MakeCard() { return std::make_unique<Card>(ns_test::Poke{}, true); }
    // A VT-51 card with a sub-block: the save writes none.
    static std::unique_ptr<Card> MakeCardOfOtherBlockSets(bool newer) {
        return std::make_unique<Card>(ns_test::Poke{}, newer, 1);
    }
    static INT_PTR Save(Card& card) {
        CQLNSCfgDLG dlg;
        dlg.SetLaunchParameters(&card.data, 0, -1, 0xFFFFFFFF, CString(card.dir.path().c_str()), 0, nullptr,
                                &card.reader);
        dlg.Open();
        dlg.Panel().Select(20810, 1);
        dlg.OnBnClickedSaveToCard();
        return dlg.IsEnding() ? dlg.GetEndResult() : 0;
    }
};

struct FnFamily {
    static constexpr const char* kName = "Fn";
    using Card = fn_test::FNCard;
    static std::unique_ptr<Card> MakeCard() {
        return std::make_unique<Card>(fn_test::FNSettings{}, fn_test::With([](Card::Options& options) {
                                          options.recordings = 1;
                                          options.eventRecordings = 1;
                                          options.newerLogs = true;
                                      }));
    }
    // A card with a further block set: the save writes none.
    static std::unique_ptr<Card> MakeCardOfOtherBlockSets(bool newer) {
        return std::make_unique<Card>(fn_test::FNSettings{}, fn_test::With([&](Card::Options& options) {
                                          options.extraSets = 1;
                                          options.recordings = newer ? 1 : 0;
                                          options.eventRecordings = newer ? 1 : 0;
                                          options.newerLogs = newer;
                                      }));
    }
    static INT_PTR Save(Card& card) {
        CQLFNCfgDLG dlg;
        return fn_test::RunFN(dlg, card, [&] {
            settings_test::Choose(dlg, CQLFNCfgDLG::kAudio, 1);
            settings_test::Click(dlg, IDOK);
            if (settings_test::IsNewest(dlg)) {
                dlg.EndDialog(IDCANCEL);
            }
        });
    }
};

// The first card-based family (CQLCfgDLG), whose models keep no sub-blocks.
struct QlFamily {
    static constexpr const char* kName = "Ql";
    using Card = settings_test::FamilyCard;
    static std::unique_ptr<Card> MakeCard() { return MakeCardOfOtherBlockSets(true, 0); }
    // A card with a sub-block: the save writes none.
    static std::unique_ptr<Card> MakeCardOfOtherBlockSets(bool newer, std::uint8_t subBlocks = 1) {
        Card::Options options;
        options.newerLogs = newer;
        options.sectors = 2u << 20;
        options.subBlocks = subBlocks;
        return std::make_unique<Card>(settings_test::FamilyBlock{}, options);
    }
    static INT_PTR Save(Card& card) {
        CQLCfgDLG dlg;
        return settings_test::RunOnCard(dlg, card, [&] {
            settings_test::Choose(dlg, settings_test::kBeepCombo, 1);
            dlg.SendMessage(WM_COMMAND, IDOK, 0);
            if (!dlg.IsEnding()) {
                dlg.EndDialog(IDCANCEL);
            }
        });
    }
};

// The sectors of the further block sets' blocks and their mirrors (SC: the extra image beside the
// image, each with its own area table); none for the other families.
template <class Family> std::vector<std::uint32_t> FurtherBlocks(const typename Family::Card& card) {
    if constexpr (std::is_same_v<Family, ScFamily>) {
        return {card.P() + 2, card.E() - 2};
    } else {
        return {};
    }
}

template <class Family> class FamilySaveKeepsAreas : public ::testing::Test {
protected:
    FamilySaveKeepsAreas() { test_progress::EnsureQtApplication(); }
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

using Families = ::testing::Types<McFamily, JxFamily, RkFamily, ScFamily, NsFamily, FnFamily, QlFamily>;
class FamilyName {
public:
    template <class Family> static std::string GetName(int) { return Family::kName; }
};
TYPED_TEST_SUITE(FamilySaveKeepsAreas, Families, FamilyName);

TYPED_TEST(FamilySaveKeepsAreas, ASettingOutsideTheLayoutLeavesTheAreasAndTheLists) {
    using Family = TypeParam;
    const std::unique_ptr<typename Family::Card> card = Family::MakeCard();
    const CString path(card->card.path().c_str());
    const std::uint32_t p = card->card.AreaFirstSector();
    const std::uint32_t e = card->card.AreaLastSector();
    const Bytes blockBefore = card->Sector(p);
    std::vector<std::vector<std::uint32_t>> furtherBefore;
    for (const std::uint32_t sector : FurtherBlocks<Family>(*card)) {
        furtherBefore.push_back(AreaTable(card->Sector(sector)));
    }
    const Lists listsBefore = ListsOf(path);
    ASSERT_NE(listsBefore.log, 0) << "the card holds no recordings to keep";

    AnsweringPresenter prompts({IDYES});
    EXPECT_EQ(Family::Save(*card), IDOK);
    EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kConfirm});

    const Bytes blockAfter = card->Sector(p);
    ASSERT_NE(blockAfter, blockBefore) << "the setting was not saved";
    EXPECT_EQ(fixtures::PeekU8(blockAfter, FormatBlockBytes::kFormatId),
              fixtures::PeekU8(blockBefore, FormatBlockBytes::kFormatId));
    for (const std::uint32_t sector : {p, e}) {
        EXPECT_EQ(AreaTable(card->Sector(sector)), AreaTable(blockBefore))
            << (sector == p ? "block" : "mirror");
    }
    const std::vector<std::uint32_t> further = FurtherBlocks<Family>(*card);
    for (std::size_t k = 0; k < further.size(); ++k) {
        EXPECT_EQ(AreaTable(card->Sector(further[k])), furtherBefore[k]) << "further block at " << further[k];
    }
    EXPECT_EQ(ListsOf(path), listsBefore);
}

// The families whose save writes block sets of its own size, each through another road: the shared
// frame (MC, NS), the FN dialog and the first family's.
template <class Family> class FamilySaveMovesAreas : public FamilySaveKeepsAreas<Family> {};
using MovingFamilies = ::testing::Types<McFamily, NsFamily, FnFamily, QlFamily>;
TYPED_TEST_SUITE(FamilySaveMovesAreas, MovingFamilies, FamilyName);

// The sound changed and saved on a card whose block sets the save writes at another size, so that
// the areas must make room: with newer recordings on the card, the save asks for the backup and
// whether to delete them; refused, nothing is written and the card lists what it did; given up,
// the areas are laid out anew under the next generation and the card lists nothing of the old
// one. A card without newer recordings has nothing to give up and is saved after the confirmation.
TYPED_TEST(FamilySaveMovesAreas, AnotherSizeOfBlockSetsGivesTheRecordingsUpOnlyAfterAsking) {
    using Family = TypeParam;
    struct MoveCase {
        const char* name;
        bool newer;
        std::deque<int> answers;
        std::vector<std::string> texts;
        bool written;
        bool renumbered;
    };
    const std::vector<std::string> all = {kConfirm, kBackupQuestion, kDeleteQuestion};
    const MoveCase cases[] = {
        {"giving the recordings up refused", true, {IDYES, IDNO, IDNO}, all, false, false},
        {"the backup question cancelled", true, {IDYES, IDCANCEL}, {kConfirm, kBackupQuestion}, false, false},
        {"the recordings given up", true, {IDYES, IDNO, IDYES}, all, true, true},
        {"nothing newer on the card", false, {IDYES}, {kConfirm}, true, false},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<typename Family::Card> card = Family::MakeCardOfOtherBlockSets(c.newer);
        const CString path(card->card.path().c_str());
        const std::uint32_t p = card->card.AreaFirstSector();
        const std::uint32_t e = card->card.AreaLastSector();
        const Bytes blockBefore = card->Sector(p);
        const Bytes mirrorBefore = card->Sector(e);
        const Lists listsBefore = ListsOf(path);
        ASSERT_EQ(listsBefore.log != 0, c.newer);

        AnsweringPresenter prompts(c.answers);
        const INT_PTR result = Family::Save(*card);
        EXPECT_EQ(prompts.Texts(), c.texts);
        const Bytes blockAfter = card->Sector(p);
        if (!c.written) {
            EXPECT_NE(result, IDOK);
            EXPECT_EQ(blockAfter, blockBefore);
            EXPECT_EQ(card->Sector(e), mirrorBefore);
            EXPECT_EQ(ListsOf(path), listsBefore);
            continue;
        }
        EXPECT_EQ(result, IDOK);
        EXPECT_NE(AreaTable(blockAfter), AreaTable(blockBefore)) << "the areas did not make room";
        EXPECT_EQ(AreaTable(card->Sector(e)), AreaTable(blockAfter));
        EXPECT_EQ(fixtures::PeekU8(blockAfter, FormatBlockBytes::kFormatId),
                  fixtures::PeekU8(blockBefore, FormatBlockBytes::kFormatId) + (c.renumbered ? 1 : 0));
        EXPECT_EQ(ListsOf(path), Lists{});
    }
}

} // namespace

} // namespace family_save_keeps_areas_tests
