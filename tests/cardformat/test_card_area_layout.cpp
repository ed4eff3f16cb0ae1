#include "cardformat/format_block.h"
#include "tests/cardformat/sector_checks.h"
#include "tests/fixtures/format_block_bytes.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using cardformat_test::Area;
using cardformat_test::AreasOf;
using cardformat_test::AreaTable;
using cardformat_test::ExpectSoundLayout;
using cardformat_test::kFirst;
using cardformat_test::kLast16GB;
using cardformat_test::kLast32GB;
using cardformat_test::kLast8GB;
using fixtures::FormatBlockBytes;

struct LayoutInput {
    std::uint8_t mode = 3;
    std::uint8_t periodClass = 0;
    std::uint8_t rateUnit = 0;
    std::uint16_t rateCount = 0;
    std::uint8_t option139 = 0;
    std::uint8_t option164 = 0;
    std::uint8_t option165 = 0;
    std::uint8_t option166 = 0;
    std::uint8_t option167 = 0;
};

// A block made from poked bytes, so that the layout reads its inputs from the recorder's offsets.
CFormatBlock BlockOf(const LayoutInput& in) {
    FormatBlockBytes bytes;
    bytes.RecSettingsByte(30, in.mode)
        .LogRate(in.rateUnit, in.rateCount)
        .Poke8(139, in.option139)
        .Poke8(164, in.option164)
        .Poke8(165, in.option165)
        .Poke8(166, in.option166)
        .Poke8(167, in.option167);
    CFormatBlock block;
    EXPECT_TRUE(block.Parse(bytes.bytes()));
    block.SetLogPeriodClass(in.periodClass);
    return block;
}

struct LayoutCase {
    std::string label;
    LayoutInput input;
    std::uint32_t first;
    std::uint32_t last;
    AreaTable expected;
};

// Log area: the last (count + 1) x H x 3600 (per second), x 60 (per minute) or x 1 (per hour)
// sectors, H by class; the split point is 71 per cent of (log start - first + 931771).
TEST(CardAreaLayout, LayoutAreasPlacesLogAndRecordingAreasByModeAndLogPeriod) {
    const std::vector<LayoutCase> cases = {
        {"16 GB, both areas, 12 h at 1/s",
         {3, 0},
         kFirst,
         kLast16GB,
         {.normal = {931771, 22061891}, .event = {22061892, 31073087}, .log = {31073088, 31116287}}},
        {"16 GB, normal only, no log area",
         {1, 3},
         kFirst,
         kLast16GB,
         {.normal = {931771, 31116286}, .log = {31116287, 31116287}}},
        {"16 GB, event only, 84 h at 2/min",
         {2, 1, 1, 1},
         kFirst,
         kLast16GB,
         {.event = {931771, 31106207}, .log = {31106208, 31116287}}},
        {"8 GB, 480 h at 2/s",
         {3, 6, 0, 1},
         kFirst,
         kLast8GB,
         {.normal = {931771, 8591430}, .event = {8591431, 12100607}, .log = {12100608, 15556607}}},
        {"32 GB from a later first sector, 720 h",
         {3, 9},
         931773,
         kLast32GB,
         {.normal = {931773, 42416783}, .event = {42416784, 59741951}, .log = {59741952, 62333951}}},
        {"class above 9 counts as 12 h",
         {3, 12},
         kFirst,
         kLast16GB,
         {.normal = {931771, 22061891}, .event = {22061892, 31073087}, .log = {31073088, 31116287}}},
        {"168 h at 4/h",
         {3, 5, 2, 3},
         kFirst,
         kLast16GB,
         {.normal = {931771, 22092086}, .event = {22092087, 31115615}, .log = {31115616, 31116287}}},
        {"rate unit above 2: one log sector",
         {3, 0, 3, 0},
         kFirst,
         kLast16GB,
         {.normal = {931771, 22092562}, .event = {22092563, 31116286}, .log = {31116287, 31116287}}},
    };
    for (const LayoutCase& c : cases) {
        CFormatBlock block = BlockOf(c.input);
        EXPECT_TRUE(block.LayoutAreas(c.first, c.last));
        EXPECT_EQ(AreasOf(block), c.expected) << c.label;
        ExpectSoundLayout(AreasOf(block), c.first, c.last, c.label);
    }
}

TEST(CardAreaLayout, OtherModesKeepTheRecordingAreasButRewriteLogAndExtraAreas) {
    FormatBlockBytes bytes;
    bytes.RecSettingsByte(30, 4).Areas(1000, 2000, 3000, 4000, 5000, 6000).Poke32(414, 77).Poke32(442, 88);
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    block.SetLogPeriodClass(3);
    block.LayoutAreas(kFirst, kLast16GB);
    EXPECT_EQ(AreasOf(block),
              (AreaTable{.normal = {1000, 2000}, .event = {3000, 4000}, .log = {kLast16GB, kLast16GB}}));
}

// The split base makes the split 71 per cent of the absolute sector numbers; on a range far
// smaller than any card the normal area ends below its start, as the recorders compute it.
TEST(CardAreaLayout, SmallRangeSplitsBelowTheFirstSector) {
    CFormatBlock block = BlockOf({3, 3});
    block.LayoutAreas(kFirst, kFirst + 100000);
    const AreaTable areas = AreasOf(block);
    EXPECT_EQ(areas.normal, (Area{931771, 732556}));
    EXPECT_EQ(areas.event, (Area{732557, 1031770}));
    EXPECT_EQ(areas.log, (Area{1031771, 1031771}));
}

// Without a card (first and last 0) the log area wraps below sector 0 in the recorders' 32-bit
// arithmetic; its size still gives back the log period class.
TEST(CardAreaLayout, LayoutWithoutCardBoundsKeepsTheLogPeriod) {
    for (std::uint8_t periodClass : {0, 1, 2, 4, 5, 6}) {
        CFormatBlock block = BlockOf({3, periodClass});
        block.LayoutAreas(0, 0);
        EXPECT_EQ(block.GetRecordablePeriodClass(), periodClass);
    }
    CFormatBlock block = BlockOf({3, 0});
    block.LayoutAreas(0, 0);
    EXPECT_EQ(AreasOf(block).log, (Area{0xFFFF5741, 0}));
}

TEST(CardAreaLayout, ModeOverrideSplitsBothAreasOfANormalOnlyBlock) {
    CFormatBlock block = BlockOf({1, 0});
    block.LayoutAreasModeOverride(kFirst, kLast16GB, 3);
    EXPECT_EQ(AreasOf(block),
              (AreaTable{
                  .normal = {931771, 22061891}, .event = {22061892, 31073087}, .log = {31073088, 31116287}}));
    // The stored mode is not changed by the override.
    EXPECT_EQ(cardformat_test::SerializedBlock(block)[62], 1);
}

// 16 GB, 12 h of log at 1/s (log from L = 31073088). Area F is the 17 sectors below the log,
// area E the 60001 below F; areas C and D share P' = 86 % of L .. below the reserved areas, D
// taking 29 % of that span; the recording areas end at P' (normal 71 % of P').
TEST(CardAreaLayout, ExtraAreasBySelectionRequestAndWithdrawal) {
    const Area log{31073088, 31116287};
    const Area f{31073071, 31073087};
    const Area splitNormal{931771, 18973226};
    const Area splitEvent{18973227, 26722854};
    struct ExtraCase {
        std::string label;
        LayoutInput input;
        std::uint8_t request;
        AreaTable expected;
    };
    const std::vector<ExtraCase> cases = {
        {"C and D",
         {.option139 = 8, .option164 = 3, .option165 = 4},
         0,
         {{26722855, 29811507}, {29811508, 31073070}, {}, f, splitNormal, splitEvent, log}},
        {"C only",
         {.option139 = 8, .option164 = 1, .option165 = 4},
         0,
         {{26722855, 31073070}, {}, {}, f, splitNormal, splitEvent, log}},
        {"D only, requested by option 166",
         {.option139 = 8, .option164 = 2, .option166 = 4},
         0,
         {{}, {26722855, 31073070}, {}, f, splitNormal, splitEvent, log}},
        {"C withdrawn leaves D",
         {.option139 = 8, .option164 = 3, .option165 = 0x0C},
         0,
         {{}, {26722855, 31073070}, {}, f, splitNormal, splitEvent, log}},
        {"request byte alone: sectors above P' left out",
         {.option139 = 8},
         1,
         {{}, {}, {}, f, splitNormal, splitEvent, log}},
        {"E reserved below F",
         {.option139 = 8, .option164 = 7, .option167 = 4},
         0,
         {{26722855, 29768906}, {29768907, 31013069}, {31013070, 31073070}, f, splitNormal, splitEvent, log}},
        {"E suppressed by option 167",
         {.option139 = 8, .option164 = 5, .option165 = 4, .option167 = 8},
         0,
         {{26722855, 31073070}, {}, {}, f, splitNormal, splitEvent, log}},
        {"E reserved, nothing selected: recording areas end below E",
         {.option139 = 8, .option164 = 4, .option167 = 4},
         0,
         {{}, {}, {31013070, 31073070}, f, {931771, 22019278}, {22019279, 31013069}, log}},
        {"switched off by option 139",
         {.option164 = 3, .option165 = 4},
         1,
         {{}, {}, {}, {}, {931771, 22061891}, {22061892, 31073087}, log}},
        {"not requested",
         {.option139 = 8, .option164 = 3},
         0,
         {{}, {}, {}, {}, {931771, 22061891}, {22061892, 31073087}, log}},
        {"normal only ends at P'",
         {.mode = 1, .option139 = 8, .option164 = 3, .option165 = 4},
         0,
         {{26722855, 29811507}, {29811508, 31073070}, {}, f, {931771, 26722854}, {}, log}},
    };
    for (const ExtraCase& c : cases) {
        CFormatBlock block = BlockOf(c.input);
        EXPECT_TRUE(block.LayoutAreasWithExtraAreas(kFirst, kLast16GB, c.request));
        EXPECT_EQ(AreasOf(block), c.expected) << c.label;
        ExpectSoundLayout(AreasOf(block), kFirst, kLast16GB, c.label);
    }
}

// Areas never overlap and never leave the range, whatever the card, mode, log period and extra
// areas, and laying out an unchanged block again gives the same table.
TEST(CardAreaLayout, LayoutsStayInsideTheCardWithoutOverlapAndAreStable) {
    for (std::uint32_t last : {kLast8GB, kLast16GB, kLast32GB}) {
        for (std::uint8_t mode : {1, 2, 3}) {
            for (std::uint8_t periodClass = 0; periodClass <= 9; ++periodClass) {
                for (std::uint8_t option164 : {0, 3, 7}) {
                    const LayoutInput input{.mode = mode,
                                            .periodClass = periodClass,
                                            .option139 = 8,
                                            .option164 = option164,
                                            .option167 = 4};
                    const std::string label = "last " + std::to_string(last) + " mode " +
                                              std::to_string(mode) + " class " + std::to_string(periodClass) +
                                              " option164 " + std::to_string(option164);
                    CFormatBlock block = BlockOf(input);
                    block.LayoutAreasWithExtraAreas(kFirst, last, 0);
                    const AreaTable once = AreasOf(block);
                    ExpectSoundLayout(once, kFirst, last, label);
                    block.LayoutAreasWithExtraAreas(kFirst, last, 0);
                    EXPECT_EQ(AreasOf(block), once) << label;
                }
            }
        }
    }
}

TEST(CardAreaLayout, SetAreaBoundsForModelMovesTheBoundsPastTheBlockSets) {
    struct BoundsCase {
        int model;
        std::uint8_t subBlocks;
        std::uint8_t extraSets;
        std::uint32_t inset;
    };
    // Models 15 to 18 and their kin: (N + 1)(M + 1) - 1; the later models: (N + 1) M; model 48 none.
    for (const BoundsCase& c : std::vector<BoundsCase>{
             {15, 1, 1, 3}, {17, 0, 0, 0}, {43, 2, 0, 2}, {19, 1, 1, 2}, {64, 1, 0, 0}, {48, 1, 1, 0}}) {
        FormatBlockBytes bytes;
        bytes.Counts(c.subBlocks, c.extraSets).RecSettingsByte(30, 1);
        CFormatBlock block;
        ASSERT_TRUE(block.Parse(bytes.bytes()));
        EXPECT_TRUE(block.SetAreaBoundsForModel(kFirst, kLast16GB, 0, c.model));
        EXPECT_EQ(block.GetLogPeriodClass(), 0);
        const std::uint32_t first = kFirst + c.inset;
        const std::uint32_t last = kLast16GB - c.inset;
        const std::uint32_t logStart = last - 43200 + 1;
        const auto split = static_cast<std::uint32_t>((std::uint64_t{logStart} - first + 931771) * 71 / 100);
        EXPECT_EQ(AreasOf(block),
                  (AreaTable{
                      .normal = {first, split - 1}, .event = {split, logStart - 1}, .log = {logStart, last}}))
            << "model " << c.model;
    }
}

TEST(CardAreaLayout, SetAreaBoundsForAModelWithoutARuleOnlyStoresTheBounds) {
    FormatBlockBytes bytes;
    bytes.Areas(1, 2, 3, 4, 5, 6);
    CFormatBlock block;
    ASSERT_TRUE(block.Parse(bytes.bytes()));
    EXPECT_TRUE(block.SetAreaBoundsForModel(kFirst, kLast16GB, 6, 36));
    EXPECT_EQ(block.GetLogPeriodClass(), 6);
    EXPECT_EQ(AreasOf(block), (AreaTable{.normal = {kFirst, 2}, .event = {3, 4}, .log = {5, kLast16GB}}));
}

TEST(CardAreaLayout, HasNonDefaultLayoutComparesWithTheModelsFactoryLayout) {
    struct DefaultCase {
        std::uint32_t storedId;
        std::uint8_t mode;
        std::uint32_t logSpan;
        bool nonDefault;
    };
    const std::vector<DefaultCase> cases = {
        {0, 3, 43199, false}, {0, 3, 86399, true},       {0, 1, 43199, true},   {1, 1, 0, false},
        {1, 3, 0, true},      {4, 3, 0, false},          {17, 2, 0, false},     {36, 3, 1727999, false},
        {47, 3, 43199, true}, {43, 3, 86399, false},     {48, 3, 43199, false}, {21, 1, 5, false},
        {49, 2, 7, false},    {0xFFFFFFFF, 2, 7, false},
    };
    for (const DefaultCase& c : cases) {
        FormatBlockBytes bytes;
        bytes.ModelId(c.storedId).RecSettingsByte(30, c.mode).Areas(0, 0, 0, 0, 2000000, 2000000 + c.logSpan);
        CFormatBlock block;
        ASSERT_TRUE(block.Parse(bytes.bytes()));
        EXPECT_EQ(block.HasNonDefaultLayout(), c.nonDefault) << "stored id " << c.storedId;
    }
}

} // namespace

// A save that keeps the card's recordings takes the card's area table, every area of it, with the
// log period class; block sets of another size beside the areas refuse it, the layout then
// having to make room for them.
TEST(CardAreaLayout, KeepAreasOfTakesTheCardsTableOnlyForBlockSetsOfTheSameSize) {
    struct KeepCase {
        const char* what;
        std::uint8_t subBlocks;
        std::uint8_t extraSets;
        bool kept;
    };
    const KeepCase cases[] = {
        {"the same block sets", 1, 0, true},
        {"another sub-block count", 2, 0, false},
        {"another further-set count", 1, 1, false},
    };
    FormatBlockBytes cardBytes;
    cardBytes.Counts(1, 0).Areas(kFirst + 2, 9000000, 9000001, 15470204, 15470205, kLast8GB - 2);
    for (std::size_t at = FormatBlockBytes::kAreaTable; at < FormatBlockBytes::kNormalAreaStart; at += 4) {
        cardBytes.Poke32(at, static_cast<std::uint32_t>(1000 + at));
    }
    CFormatBlock card;
    ASSERT_TRUE(card.Parse(cardBytes.bytes()));
    ASSERT_EQ(card.GetLogPeriodClass(), 4);
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.what);
        CFormatBlock saved = BlockOf(LayoutInput{});
        saved.SetByte(FormatField::subBlockCount, c.subBlocks);
        saved.SetByte(FormatField::extraSetCount, c.extraSets);
        ASSERT_TRUE(saved.LayoutAreas(kFirst, kLast8GB));
        const AreaTable computed = AreasOf(saved);
        ASSERT_NE(computed, AreasOf(card));
        EXPECT_EQ(saved.KeepAreasOf(card), c.kept);
        EXPECT_EQ(AreasOf(saved), c.kept ? AreasOf(card) : computed);
        EXPECT_EQ(saved.GetLogPeriodClass(), c.kept ? 4 : 0);
    }
}

// A save whose settings select other extra areas than the card's (the FN family's route or kind of
// transmission) keeps the card's recording and log areas and lays the extra areas it selects out
// below the card's log area, where they lie clear of the recording areas; where they would not,
// or where the block sets differ in size, nothing is taken. Settings that select the card's own
// extra areas keep the card's whole table, as KeepAreasOf does.
TEST(CardAreaLayout, KeepRecordingAreasOfLaysTheNewlySelectedExtraAreasOutBelowTheCardsLog) {
    constexpr std::uint32_t kLogStart = 15470205;
    constexpr Area kAreaF{kLogStart - 17, kLogStart - 1};
    // The extra areas start at 86 per cent of (the card's log start - first + 931771), first
    // being where the saved block's recording areas start.
    constexpr std::uint32_t kExtraStart =
        static_cast<std::uint32_t>((std::uint64_t{kLogStart} - (kFirst + 2) + 931771) * 86 / 100);
    struct KeepCase {
        const char* what;
        std::uint8_t option164;     // the saved block's selection: 0 none, 2 area D
        std::uint8_t subBlocks;     // the saved block's
        std::uint32_t cardEventEnd; // where the card's event area ends
        bool kept;
        AreaTable expected; // when kept
    };
    const AreaTable card{.f = kAreaF,
                         .normal = {kFirst + 2, 9000000},
                         .event = {9000001, 10000000},
                         .log = {kLogStart, kLast8GB - 2}};
    AreaTable withD = card;
    withD.d = {kExtraStart, kAreaF.start - 1};
    const KeepCase cases[] = {
        {"the card's own selection", 0, 1, 10000000, true, card},
        {"area D newly selected, room below the log", 2, 1, 10000000, true, withD},
        {"area D newly selected, the event area up to area F", 2, 1, kAreaF.start - 1, false, {}},
        {"area D newly selected, another sub-block count", 2, 2, 10000000, false, {}},
    };
    for (const KeepCase& c : cases) {
        SCOPED_TRACE(c.what);
        FormatBlockBytes cardBytes;
        cardBytes.Counts(1, 0)
            .RecSettingsByte(30, 3)
            .Poke8(139, 0x08)
            .Areas(card.normal.start, card.normal.end, card.event.start, c.cardEventEnd, card.log.start,
                   card.log.end)
            .Poke32(438, kAreaF.start)
            .Poke32(442, kAreaF.end);
        CFormatBlock cardBlock;
        ASSERT_TRUE(cardBlock.Parse(cardBytes.bytes()));
        LayoutInput input;
        input.option139 = 0x08;
        input.option164 = c.option164;
        input.periodClass = 5;
        CFormatBlock saved = BlockOf(input);
        saved.SetByte(FormatField::subBlockCount, c.subBlocks);
        // The FN family's layout: the recording mode asks for the unit's area F.
        ASSERT_TRUE(saved.LayoutAreasWithExtraAreas(kFirst + 2, kLast8GB - 2, 3));
        const AreaTable computed = AreasOf(saved);
        ASSERT_NE(computed, AreasOf(cardBlock));
        EXPECT_EQ(saved.KeepRecordingAreasOf(cardBlock, 3), c.kept);
        if (c.kept) {
            EXPECT_EQ(AreasOf(saved), c.expected);
            EXPECT_EQ(saved.GetLogPeriodClass(), cardBlock.GetLogPeriodClass());
        } else {
            EXPECT_EQ(AreasOf(saved), computed);
            EXPECT_EQ(saved.GetLogPeriodClass(), 5);
        }
    }
}
