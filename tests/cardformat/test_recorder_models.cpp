// The model table, column by column, against the recorders' own model lists: the model menu, the
// format block's identifiers, the settings dialogs' lists, the format's layout groups, the set.ini
// lines and what the other dialogs offer per model. Each column is checked for every model, so a
// row added or changed in one column only shows here.
#include "cardformat/recorder_models.h"
#include "records/ql_log_list.h"
#include "records/ql_rec_list.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using S = ModelSeries;

// Throws instead of returning null, so a missing row fails the running test with its number and
// the callers can use the reference directly. The reference is to the table's own row, which lets
// a test compare addresses.
const RecorderModel& Row(int number) {
    const RecorderModel* model = FindRecorderModel(number);
    if (model == nullptr) {
        throw std::runtime_error("no row for model " + std::to_string(number));
    }
    return *model;
}

// Taken from the table itself, so loops over it also reach a newly added model. Being a set, it
// would count a repeated number once.
std::set<int> AllNumbers() {
    std::set<int> numbers;
    for (const RecorderModel& model : RecorderModels()) {
        numbers.insert(model.number);
    }
    return numbers;
}

// A column's value for a set of models: every model in `numbers` has it, and (when `only`) no
// other model has.
struct ModelSet {
    // Label for failure messages only; it takes no part in the comparison.
    const char* what;
    std::vector<int> numbers;
};

// Checks both directions at once for every row: a listed model without the property fails, and so
// does an unlisted model that has it. A new model therefore has to be added to each list that
// applies to it before these tests pass again.
template <typename Has> void ExpectExactly(const ModelSet& set, Has has) {
    const std::set<int> listed(set.numbers.begin(), set.numbers.end());
    for (const RecorderModel& model : RecorderModels()) {
        EXPECT_EQ(has(model), listed.count(model.number) == 1) << set.what << ": " << model.name;
    }
}

struct MenuRow {
    UINT command;
    int number;
    const char* name;
    ModelSeries series;
    DWORD code;
};

// The model menu's table: command, number, name, series and model code of each model.
const MenuRow kMenuRows[] = {
    {411, 5, "VT-05", S::VT, 0x501},      {412, 6, "VT-06", S::VT, 0x505},
    {413, 7, "VT-07", S::VT, 0x705},      {414, 8, "VT-08", S::VT, 0x70D},
    {415, 13, "VT-13", S::VT, 0x545},     {416, 14, "VT-14", S::VT, 0x745},
    {400, 15, "ZMQ-15", S::ZMQ, 0x245},   {401, 16, "ZMQ-16", S::ZMQ, 0x40},
    {402, 17, "VT-17", S::VT, 0x445},     {403, 18, "VT-18", S::VT, 0x645},
    {404, 19, "VT-19", S::VT, 0x4441},    {405, 20, "VT-20", S::VT, 0x4445},
    {406, 21, "VT-21", S::VT, 0x464D},    {417, 22, "PX-22", S::PX, 0x840},
    {407, 23, "VT-23", S::VT, 0x441},     {408, 24, "VT-24", S::VT, 0x445},
    {409, 25, "VT-25", S::VT, 0x645},     {410, 26, "VT-26", S::VT, 0x64D},
    {418, 27, "VT-27", S::VT, 0x4441},    {419, 28, "VT-28", S::VT, 0x4445},
    {420, 29, "VT-29", S::VT, 0x14645},   {421, 30, "VT-30", S::VT, 0x464D},
    {422, 31, "WLM-31", S::WLM, 0x5A53},  {423, 32, "PX-32", S::PX, 0x840},
    {424, 33, "PX-33", S::PX, 0x840},     {425, 34, "WLM-34", S::WLM, 0x5A53},
    {428, 35, "JX-35", S::JX, 0x6445},    {426, 38, "VT-38", S::VT, 0x464D},
    {435, 43, "RK-43", S::RK, 0x74C5},    {429, 45, "JX-45", S::JX, 0x64C5},
    {441, 48, "HW-48", S::HW, 0x64C5},    {442, 49, "JX-49", S::JX, 0x164C5},
    {438, 51, "VT-51", S::VT, 0x74C5},    {443, 52, "WLM-52", S::WLM, 0x5ADB},
    {444, 53, "WLM-53", S::WLM, 0x5ADB},  {445, 54, "VT-54", S::VT, 0x4441},
    {446, 55, "VT-55", S::VT, 0x4445},    {447, 56, "VT-56", S::VT, 0x14645},
    {449, 58, "VT-58", S::VT, 0x14647},   {450, 59, "VT-59", S::VT, 0x464F},
    {451, 60, "GNT-60", S::GNT, 0x16CC5}, {453, 62, "WLM-62", S::WLM, 0x5ADB},
    {454, 63, "WLM-63", S::WLM, 0x5ADB},  {455, 64, "JX-64", S::JX, 0x16CC5},
};

// The equal row count together with one lookup per distinct number means that the table has no
// further rows. Names are compared as text, because two equal literals need not share an address.
TEST(RecorderModels, EveryModelOfTheMenuIsOneRowWithItsCommandNameSeriesAndCode) {
    ASSERT_EQ(RecorderModels().size(), std::size(kMenuRows));
    for (const MenuRow& expected : kMenuRows) {
        const RecorderModel& row = Row(expected.number);
        EXPECT_EQ(row.menuCommand, expected.command) << expected.name;
        EXPECT_STREQ(row.name, expected.name);
        EXPECT_EQ(row.series, expected.series) << expected.name;
        EXPECT_EQ(row.code, expected.code) << expected.name;
    }
    // Besides the gaps between numbers, this tries 0x80000006, which is model 6 with the top bit
    // set. It must not be taken for model 6.
    for (int number :
         {-2, -1, 0, 9, 12, 36, 37, 39, 42, 44, 46, 47, 50, 57, 61, 65, static_cast<int>(0x80000006u)}) {
        EXPECT_EQ(FindRecorderModel(number), nullptr) << number;
    }
}

// The row order matters on its own, and it follows neither the command nor the model number: in
// the first series 416 is followed by 407, and 447 by 426.
TEST(RecorderModels, TheRowsStandInTheOrderOfTheSeriesSubmenus) {
    const std::vector<std::pair<ModelSeries, std::vector<UINT>>> menus = {
        {S::VT, {402, 403, 404, 405, 406, 411, 412, 413, 414, 415, 416, 407, 408,
                 409, 410, 418, 419, 420, 421, 445, 446, 447, 426, 438, 449, 450}},
        {S::RK, {435}},
        {S::WLM, {422, 425, 443, 444, 453, 454}},
        {S::PX, {417, 423, 424}},
        {S::ZMQ, {400, 401}},
        {S::JX, {428, 429, 442, 455}},
        {S::HW, {441}},
        {S::GNT, {451}},
    };
    std::vector<UINT> expected;
    for (const auto& [series, commands] : menus) {
        expected.insert(expected.end(), commands.begin(), commands.end());
    }
    std::vector<UINT> rows;
    std::vector<ModelSeries> seriesOrder;
    for (const RecorderModel& model : RecorderModels()) {
        rows.push_back(model.menuCommand);
        // One entry is added per run of equal series, not per series. If a row were put among
        // another series, that series would appear twice and the comparison below would fail.
        if (seriesOrder.empty() || seriesOrder.back() != model.series) {
            seriesOrder.push_back(model.series);
        }
    }
    EXPECT_EQ(rows, expected);
    EXPECT_EQ(seriesOrder,
              (std::vector<ModelSeries>{S::VT, S::RK, S::WLM, S::PX, S::ZMQ, S::JX, S::HW, S::GNT}));
}

// The identifier is a numbering of its own: 34 belongs to model 51 and 35 to model 49, so it
// cannot be derived from the model number.
struct StoredRow {
    int storedId;
    int number;
    DWORD codeRead; // the model code reading the identifier gives
};

TEST(RecorderModels, TheFormatBlockStoresItsIdentifierAndReadsBackItsCode) {
    const StoredRow kStored[] = {
        {0, 15, 0x245},    {1, 16, 0x40},     {2, 17, 0x445},    {3, 18, 0x645},   {4, 19, 0x4441},
        {5, 20, 0x4445},   {6, 21, 0x464D},   {7, 22, 0x840},    {8, 23, 0x441},   {9, 24, 0x445},
        {10, 25, 0x645},   {11, 26, 0x64D},   {12, 27, 0x4441},  {13, 28, 0x4445}, {14, 29, 0x14645},
        {15, 30, 0x464D},  {16, 31, 0x5A53},  {17, 32, 0x840},   {18, 33, 0x840},  {19, 34, 0x5A53},
        {20, 35, 0x6445},  {23, 38, 0x46CD},  {28, 43, 0x74C5},  {30, 45, 0x64C5}, {33, 48, 0x64C5},
        {34, 51, 0x74C5},  {35, 49, 0x164C5}, {36, 52, 0x5ADB},  {38, 54, 0x44C1}, {39, 55, 0x44C5},
        {40, 56, 0x1C6C5}, {41, 53, 0x5ADB},  {43, 58, 0x14647}, {44, 59, 0x464F}, {45, 60, 0x16CC5},
        {46, 62, 0x5ADB},  {47, 63, 0x5ADB},  {48, 64, 0x16CC5},
    };
    std::set<int> stored;
    for (const StoredRow& expected : kStored) {
        const RecorderModel& row = Row(expected.number);
        EXPECT_EQ(row.storedId, expected.storedId) << row.name;
        // Some models gain bits when the identifier is read. Model 38 has code 0x464D in the menu
        // but 0x46CD here, an extra 0x80, and model 56 goes from 0x14645 to 0x1C6C5, an extra
        // 0x8080.
        EXPECT_EQ(row.code | row.parseExtraBits, expected.codeRead) << row.name;
        // Compares addresses, so the lookup by identifier must reach the very same row as the
        // lookup by number.
        EXPECT_EQ(FindRecorderModelByStoredId(static_cast<DWORD>(expected.storedId)), &row) << row.name;
        stored.insert(expected.number);
    }
    for (const RecorderModel& model : RecorderModels()) {
        if (stored.count(model.number) == 0) {
            // A model outside the list has no identifier, and its card must then belong to the
            // other family. The two columns have to change together.
            EXPECT_EQ(model.storedId, -1) << model.name;
            EXPECT_EQ(model.family, CardFamily::setIni) << model.name;
        } else {
            EXPECT_EQ(model.family, CardFamily::formatBlock) << model.name;
        }
    }
    // The last value is -1 seen as a DWORD. Rows without an identifier store -1, so a plain
    // comparison would wrongly return the first of them.
    for (DWORD id : {21u, 22u, 24u, 29u, 31u, 32u, 37u, 42u, 49u, 0xFFFFFFFFu}) {
        EXPECT_EQ(FindRecorderModelByStoredId(id), nullptr) << id;
    }
}

// The four groups are disjoint and together cover the table. The block counts do not simply follow
// the group: models 43 and 51 are in group A but have a sub-block count of 0, where the rest of
// that group has -1.
TEST(RecorderModels, TheFormatsLayoutGroupAndBlockCounts) {
    const std::vector<int> groupA = {15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33, 43, 51};
    const std::vector<int> groupB = {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 38, 45,
                                     49, 52, 53, 54, 55, 56, 58, 59, 60, 62, 63, 64};
    ExpectExactly({"group A", groupA},
                  [](const RecorderModel& m) { return m.layoutGroup == SdLayoutGroup::A; });
    ExpectExactly({"group B", groupB},
                  [](const RecorderModel& m) { return m.layoutGroup == SdLayoutGroup::B; });
    ExpectExactly({"group C", {48}},
                  [](const RecorderModel& m) { return m.layoutGroup == SdLayoutGroup::C; });
    ExpectExactly({"no layout", {5, 6, 7, 8, 13, 14}},
                  [](const RecorderModel& m) { return m.layoutGroup == SdLayoutGroup::None; });

    // Sub-blocks N and further blocks M the format gives a card (-1: as the caller set them).
    ExpectExactly({"N 0", {43, 51}}, [](const RecorderModel& m) { return m.subBlocks == 0; });
    ExpectExactly({"N 1",
                   [&] {
                       std::vector<int> one = groupB;
                       one.push_back(48);
                       return one;
                   }()},
                  [](const RecorderModel& m) { return m.subBlocks == 1; });
    ExpectExactly({"M 1", {48}}, [](const RecorderModel& m) { return m.extraBlocks == 1; });
    // The exact lists above pin only the values 0 and 1. This loop limits the rest to -1, so a row
    // with some other count cannot slip through.
    for (const RecorderModel& model : RecorderModels()) {
        EXPECT_TRUE(model.subBlocks == -1 || model.subBlocks == 0 || model.subBlocks == 1) << model.name;
        EXPECT_TRUE(model.extraBlocks == -1 || model.extraBlocks == 1) << model.name;
    }
    ExpectExactly({"extra areas", {51, 52, 53, 62, 63}}, [](const RecorderModel& m) { return m.extraAreas; });
}

// Model 51 is in none of the three rule lists although it shares layout group A with model 43, so
// the rule cannot be derived from the group. In the last list the four group B models left out are
// 38, 54, 55 and 56.
TEST(RecorderModels, HowEachModelMovesTheBoundsPastItsBlockSets) {
    ExpectExactly({"per set with its sub-blocks", {15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33, 43}},
                  [](const RecorderModel& m) { return m.bounds == BoundsRule::PerSetWithSubBlocks; });
    ExpectExactly({"per further set", {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 38, 45,
                                       49, 52, 53, 54, 55, 56, 58, 59, 60, 62, 63, 64}},
                  [](const RecorderModel& m) { return m.bounds == BoundsRule::PerExtraSet; });
    ExpectExactly({"unchanged", {48}},
                  [](const RecorderModel& m) { return m.bounds == BoundsRule::Unchanged; });
    // The first card family's dialog moves the bounds by the sub-blocks alone for the group B
    // models but these four.
    ExpectExactly({"first card dialog inset by sub-blocks",
                   {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 45, 49, 52, 53, 58, 59, 60, 62, 63, 64}},
                  [](const RecorderModel& m) { return m.cfgInsetBySubBlocks; });
}

// Size code and quality go together as in the MC/JX quality table: 4 with 2000, 11 with 10000 and
// 21 with 15000. Models 31 and 34 differ from the first set only in the switch value.
TEST(RecorderModels, WhatTheFactoryDefaultsWriteIntoASubBlock) {
    struct Defaults {
        ModelSet models;
        SubBlockModelDefaults defaults;
    };
    const Defaults kDefaults[] = {
        {{"size code 4", {19, 20, 21, 27, 28, 29, 30, 38, 54, 55, 56, 58, 59}},
         {SubBlockDefaults::SizeCode, 4, 2000, 1}},
        {{"size code 4 switch off", {31, 34}}, {SubBlockDefaults::SizeCode, 4, 2000, 0}},
        {{"size code 11", {35, 48, 49, 60, 64}}, {SubBlockDefaults::SizeCode, 11, 10000, 0}},
        {{"size code 21", {45}}, {SubBlockDefaults::SizeCode, 21, 15000, 0}},
        {{"FN channels", {52, 53, 62, 63}}, {SubBlockDefaults::FN, 0, 0, 0}},
    };
    std::set<int> listed;
    for (const Defaults& row : kDefaults) {
        for (int number : row.models.numbers) {
            const SubBlockModelDefaults& d = Row(number).subBlockDefaults;
            EXPECT_EQ(d.kind, row.defaults.kind) << row.models.what << ": " << number;
            EXPECT_EQ(d.sizeCode, row.defaults.sizeCode) << row.models.what << ": " << number;
            EXPECT_EQ(d.quality, row.defaults.quality) << row.models.what << ": " << number;
            EXPECT_EQ(d.switchValue, row.defaults.switchValue) << row.models.what << ": " << number;
            listed.insert(number);
        }
    }
    // Every model not listed above must have no sub-block defaults, so a new row cannot gain some
    // without being added to the table.
    for (const RecorderModel& model : RecorderModels()) {
        if (listed.count(model.number) == 0) {
            EXPECT_EQ(model.subBlockDefaults.kind, SubBlockDefaults::None) << model.name;
        }
    }
    ExpectExactly({"surveillance camera", {48}}, [](const RecorderModel& m) { return m.surveillanceCamera; });
    EXPECT_TRUE(HasSurveillanceCamera(48));
    EXPECT_FALSE(HasSurveillanceCamera(49));
    // A number that is not in the table answers false, so callers may pass one without looking it
    // up first.
    EXPECT_FALSE(HasSurveillanceCamera(-2));
}

// The families are disjoint and cover all models. They do not follow the series: models 31 and 34
// use the MC dialog, while 52, 53, 62 and 63 of the same series use the FN one.
TEST(RecorderModels, TheSettingsDialogOfEachModel) {
    const std::vector<std::pair<CfgFamily, ModelSet>> families = {
        {CfgFamily::firstCard, {"first card family", {15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33}}},
        {CfgFamily::olderGroup, {"older group", {5, 6, 7, 8, 13, 14}}},
        {CfgFamily::mc, {"MC", {19, 20, 21, 27, 28, 29, 30, 31, 34, 38, 54, 55, 56, 58, 59}}},
        {CfgFamily::jx, {"JX", {35, 45, 49, 60, 64}}},
        {CfgFamily::rk, {"RK", {43}}},
        {CfgFamily::sc, {"SC", {48}}},
        {CfgFamily::ns, {"NS", {51}}},
        {CfgFamily::fn, {"FN", {52, 53, 62, 63}}},
    };
    for (const auto& [family, models] : families) {
        // The init capture is needed because a C++17 lambda cannot capture a structured binding by
        // its plain name. The same form recurs in the loops below.
        ExpectExactly(models, [family = family](const RecorderModel& m) { return m.cfgFamily == family; });
    }
}

// Serves both dialogs. The older dialog's rows leave the last member false and do not compare it.
struct DialogRow {
    int entry;
    int number;
    DWORD maskBit;
    bool firstChoice;
};

TEST(RecorderModels, TheSettingsDialogsModelComboInItsOrder) {
    // In the combo's order; VT-51 is never offered (its own family's dialog uses entry 38).
    const DialogRow kCombo[] = {
        {0, 15, 0x1, true},       {1, 16, 0x2, true},         {2, 17, 0x1, true},
        {3, 18, 0x2, true},       {4, 19, 0x4, false},        {5, 20, 0x8, false},
        {6, 21, 0x10, false},     {7, 23, 0x800, true},       {8, 24, 0x1000, true},
        {9, 25, 0x2000, true},    {10, 26, 0x4000, true},     {11, 22, 0x4, true},
        {12, 31, 0x8, false},     {13, 27, 0x8000, false},    {14, 28, 0x10000, false},
        {15, 29, 0x20000, false}, {16, 30, 0x40000, false},   {17, 32, 0x10, true},
        {18, 33, 0x20, true},     {19, 34, 0x40, true},       {20, 35, 0x80, true},
        {21, 45, 0x800, true},    {24, 43, 0x400, true},      {22, 48, 0x2000, true},
        {23, 49, 0x4000, true},   {25, 54, 0x8000, false},    {26, 55, 0x10000, false},
        {27, 56, 0x20000, false}, {28, 38, 0x40000, false},   {29, 52, 0x10000, true},
        {30, 53, 0x20000, true},  {31, 58, 0x1000000, false}, {32, 59, 0x2000000, false},
        {33, 60, 0x80000, true},  {34, 62, 0x100000, true},   {35, 63, 0x200000, true},
        {36, 64, 0x400000, true}, {38, 51, 0, false},
    };
    // The entry and the place in the combo are separate numbers. They agree up to 21, then entry
    // 24 stands at place 22, ahead of 22 and 23, and entry 38 closes the list at place 37. Code
    // that has one of them must not use it as the other.
    for (std::size_t place = 0; place < std::size(kCombo); ++place) {
        const DialogRow& expected = kCombo[place];
        const CfgDialogRow& row = Row(expected.number).cfgDialog;
        EXPECT_EQ(row.entry, expected.entry) << expected.number;
        EXPECT_EQ(row.comboRow, static_cast<int>(place)) << expected.number;
        // A mask bit does not identify a model by itself: 0x1 belongs to models 15 and 17, and
        // 0x800 to 23 and 45.
        EXPECT_EQ(row.maskBit, expected.maskBit) << expected.number;
        EXPECT_EQ(row.firstChoice, expected.firstChoice) << expected.number;
    }
    ExpectExactly({"not in the combo", {5, 6, 7, 8, 13, 14}},
                  [](const RecorderModel& m) { return m.cfgDialog.entry == -1; });
    // The predicate is negated, so the list names the models whose switch is off and all others
    // must have it on.
    ExpectExactly({"quality switch off", {16, 22, 32, 33}},
                  [](const RecorderModel& m) { return !m.qualitySwitch; });

    // The older group's dialog: its six models by entry, with their mask bits.
    const DialogRow kOlder[] = {{0, 5, 0x20, false},  {1, 6, 0x40, false},   {2, 7, 0x80, false},
                                {3, 8, 0x100, false}, {4, 13, 0x200, false}, {5, 14, 0x400, false}};
    for (const DialogRow& expected : kOlder) {
        EXPECT_EQ(Row(expected.number).olderDialog.entry, expected.entry) << expected.number;
        EXPECT_EQ(Row(expected.number).olderDialog.maskBit, expected.maskBit) << expected.number;
    }
    ExpectExactly({"older dialog", {5, 6, 7, 8, 13, 14}},
                  [](const RecorderModel& m) { return m.olderDialog.entry >= 0; });
}

// These groups cut across the dialog families: model 48 has a dialog of its own but is edited with
// the MC and JX cards, and models 58 and 59 use the MC dialog but belong with the later cards.
TEST(RecorderModels, WhichModelsSettingsACardOfAModelMayBeEditedAs) {
    const std::vector<std::pair<EditGroup, ModelSet>> groups = {
        {EditGroup::olderGroup, {"older group", {5, 6, 7, 8, 13, 14}}},
        {EditGroup::firstCard, {"first card family", {15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33}}},
        {EditGroup::mcJx,
         {"MC and JX", {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 38, 45, 48, 49, 54, 55, 56, 60, 64}}},
        {EditGroup::rkNs, {"RK and NS", {43, 51}}},
        {EditGroup::wlmLater, {"later WLM cards", {52, 53, 58, 59, 62, 63}}},
    };
    for (const auto& [group, models] : groups) {
        ExpectExactly(models, [group = group](const RecorderModel& m) { return m.editGroup == group; });
    }
    // A separate flag, not a further group. Besides the six members of the last group it admits
    // 38, 48, 54, 55 and 56, which have their own group as well.
    ExpectExactly({"accepted by the later WLM cards", {38, 48, 52, 53, 54, 55, 56, 58, 59, 62, 63}},
                  [](const RecorderModel& m) { return m.acceptedByWlmCards; });
}

// The column is a set of bits and the lists overlap, so each bit is checked on its own. Model 60
// is in none of them. Models 58 and 59 have the channel-use line but not the channel settings, so
// one bit does not imply the other.
TEST(RecorderModels, TheSetIniLinesOfEachModelCode) {
    const std::vector<std::pair<SetIniLines, ModelSet>> lines = {
        {kIniChannelUse, {"USECHANNEL", {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 38, 45,
                                         48, 49, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
        {kIniOlderLines, {"PRESIZE1, ACCSENX, SEN1X, EVENTRECPER", {5, 6, 7, 8}}},
        {kIniVideoQuality, {"VIDEOQUALITY", {13, 14, 15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33}}},
        {kIniChannelSettings, {"RECINGMODEn", {19, 20, 21, 27, 28, 29, 30, 31, 34, 35, 38,
                                               45, 48, 49, 52, 53, 54, 55, 56, 62, 63, 64}}},
        {kIniSensitivity3, {"SEN3X", {13, 14, 15, 17, 18, 19, 20, 21, 23, 24, 25, 26, 27, 28, 29, 30, 31, 34,
                                      35, 38, 43, 45, 48, 49, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
        {kIniGpsRecTime, {"GPSRECTIME", {13, 14, 15, 17, 18, 20, 21, 24, 25, 26, 28, 29, 30, 31, 34, 35,
                                         38, 43, 45, 48, 49, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
        {kIniParking,
         {"PARKMODE", {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                       33, 34, 35, 38, 43, 45, 48, 49, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
        {kIniPulseType, {"CARPULSETYPE", {8, 21, 26, 30, 38}}},
        {kIniQlfmt, {"[QLFMT]", {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                 34, 35, 38, 43, 45, 48, 49, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
        {kIniStartLines,
         {"NRMRECSM", {15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                       34, 35, 38, 43, 45, 48, 49, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63, 64}}},
    };
    for (const auto& [bit, models] : lines) {
        ExpectExactly(models, [bit = bit](const RecorderModel& m) { return (m.iniLines & bit) != 0; });
    }
}

// Each column also has a value that no list names, held by the remaining models: the older ones,
// for example, are in neither movie list. The Motion JPEG models are exactly those of the JX
// dialog family.
TEST(RecorderModels, WhatTheMovieAndBackupDialogsOfferPerModel) {
    ExpectExactly(
        {"H.264", {19, 20, 21, 27, 28, 29, 30, 31, 34, 38, 43, 48, 51, 52, 53, 54, 55, 56, 58, 59, 62, 63}},
        [](const RecorderModel& m) { return m.movies == MovieCodecs::kH264; });
    ExpectExactly({"Motion JPEG", {35, 45, 49, 60, 64}},
                  [](const RecorderModel& m) { return m.movies == MovieCodecs::kMotionJpeg; });

    ExpectExactly({"AVI in place of the folder layout", {22, 32, 33}},
                  [](const RecorderModel& m) { return m.backups == BackupForms::imageOrAvi; });
    ExpectExactly({"folder layout greyed", {19, 27, 54, 20, 21, 28, 29, 30, 35, 38, 43, 45, 48, 49,
                                            51, 55, 56, 58, 59, 60, 64, 31, 34, 52, 53, 62, 63}},
                  [](const RecorderModel& m) { return m.backups == BackupForms::imageOnly; });
    // The three history lists are disjoint, and a model outside them has the ordinary behaviour.
    // Model 54 is the only one whose list depends on the choice made first.
    ExpectExactly({"no history list", {16, 19, 27, 22, 32, 33, 23}},
                  [](const RecorderModel& m) { return m.backupHistory == BackupHistory::off; });
    ExpectExactly({"history list only after the whole-card choice", {54}},
                  [](const RecorderModel& m) { return m.backupHistory == BackupHistory::offAtFirst; });
    ExpectExactly({"history list when logged", {31, 34, 52, 53, 62, 63}},
                  [](const RecorderModel& m) { return m.backupHistory == BackupHistory::whenLogged; });
    ExpectExactly({"no event list", {16}}, [](const RecorderModel& m) { return !m.backupEvents; });
}

// The extra log word is not a matter of series alone, since models 58 and 59 have it too. Lens 1
// is the default, both for models without an entry and for a number that is not in the table.
TEST(RecorderModels, TheLogWordAndTheWideViewsLens) {
    ExpectExactly({"log extra word", {31, 34, 52, 53, 58, 59, 62, 63}},
                  [](const RecorderModel& m) { return m.logExtraWord; });
    const std::vector<std::pair<int, std::vector<int>>> lenses = {
        {2, {45}}, {3, {48, 49}}, {4, {60}}, {5, {64}}};
    std::set<int> withLens;
    for (const auto& [lens, models] : lenses) {
        for (int number : models) {
            EXPECT_EQ(WideLensOf(number), lens) << number;
            withLens.insert(number);
        }
    }
    for (int number : AllNumbers()) {
        // Whatever the lens table does not name must report 1, so giving a model another lens
        // means adding it there as well.
        if (withLens.count(number) == 0) {
            EXPECT_EQ(WideLensOf(number), 1) << number;
        }
    }
    EXPECT_EQ(WideLensOf(-1), 1);
}

TEST(RecorderModels, TheWideCircleFisheyeIsTheSurroundCameraOfGroup3000) {
    ExpectExactly({"wide-circle fisheye", {43, 51}},
                  [](const RecorderModel& m) { return m.wideCircleFisheye; });
    for (int number : AllNumbers()) {
        // Both bits of 0x3000 have to be set. Code 0x74C5 gives 0x3000, but 0x5A53 gives 0x1000
        // and 0x16CC5 gives 0x2000, so a test for a nonzero result would take in too many models.
        // The lookup cannot return null here because the numbers come from the table.
        EXPECT_EQ(HasWideCircleFisheye(number), (FindRecorderModel(number)->code & 0x3000) == 0x3000)
            << number;
    }
    for (int number : {-2, -1, 0, 200}) {
        EXPECT_FALSE(HasWideCircleFisheye(number)) << number;
    }
}

// Every model appears in exactly one of these sets, the common one included, so a model moved to
// another set must leave its old list.
TEST(RecorderModels, TheTriggerFiltersBoxesOfEachModel) {
    const std::vector<std::pair<TriggerBoxSet, ModelSet>> sets = {
        {TriggerBoxSet::oneTouchOnly, {"one-touch only", {15, 60}}},
        {TriggerBoxSet::none, {"no box", {16}}},
        {TriggerBoxSet::withExternal1, {"common with external 1", {21, 26, 30}}},
        {TriggerBoxSet::numbered, {"numbered", {22}}},
        {TriggerBoxSet::wlmEarly, {"turn and external 2", {31, 34}}},
        {TriggerBoxSet::external1Only, {"external 1 only", {32, 33}}},
        {TriggerBoxSet::splitBrakeExternal1, {"start and brake apart, external 1", {38, 58, 59}}},
        {TriggerBoxSet::splitBrake, {"start and brake apart", {43, 45, 49, 51, 54, 55, 64}}},
        {TriggerBoxSet::wlmLater, {"turn and the optional boxes", {52, 53, 62, 63}}},
        {TriggerBoxSet::driverWatch, {"inattention and drowsiness", {56}}},
        {TriggerBoxSet::common,
         {"common", {5, 6, 7, 8, 13, 14, 17, 18, 19, 20, 23, 24, 25, 27, 28, 29, 35, 48}}},
    };
    for (const auto& [boxes, models] : sets) {
        ExpectExactly(models, [boxes = boxes](const RecorderModel& m) { return m.triggers == boxes; });
    }
    for (int number : AllNumbers()) {
        EXPECT_EQ(TriggerBoxSetOf(number), Row(number).triggers) << number;
        EXPECT_EQ(HasNumberedTriggers(number), number == 22) << number;
    }
    // Numbers outside the table fall back to the common set instead of failing, and 0x80000006
    // must not be reduced to model 6.
    for (int number : {-2, -1, 0, 36, 57, static_cast<int>(0x80000006)}) {
        EXPECT_EQ(TriggerBoxSetOf(number), TriggerBoxSet::common) << number;
        EXPECT_FALSE(HasNumberedTriggers(number)) << number;
    }
    // The recording lists (records/, below the table) keep the numbered model's number of their
    // own, as their areas' tag.
    EXPECT_TRUE(HasNumberedTriggers(CQLRecList::kNumberedTriggerRegionTag));
}

// Each special set belongs to a single model. Model 63 differs here from 52, 53 and 62, with which
// it shares its dialog family and trigger boxes, so it cannot be handled through them.
TEST(RecorderModels, TheTripReportsFurtherEventColumns) {
    const std::vector<std::pair<TripEvents, ModelSet>> sets = {
        {TripEvents::oneTouchOnly, {"one-touch table", {60}}},
        {TripEvents::driverWatch, {"inattention and drowsiness", {56}}},
        {TripEvents::keyAndAreas, {"key left on and areas", {63}}},
    };
    for (const auto& [events, models] : sets) {
        ExpectExactly(models, [events = events](const RecorderModel& m) { return m.tripEvents == events; });
    }
    for (int number : AllNumbers()) {
        EXPECT_EQ(TripEventsOf(number), Row(number).tripEvents) << number;
    }
    // Unknown numbers give the choice by model code, including 61, which lies in a gap between two
    // models.
    EXPECT_EQ(TripEventsOf(-1), TripEvents::byCode);
    EXPECT_EQ(TripEventsOf(61), TripEvents::byCode);
}

TEST(RecorderModels, TheSetIniVersionOfEachFileLayoutModel) {
    // Model 13 has version 0, which is a real version. Callers must test whether the optional has
    // a value, not whether the value is nonzero.
    const std::vector<std::pair<int, BYTE>> versions = {{5, 2}, {6, 1}, {7, 1}, {8, 3}, {13, 0}, {14, 1}};
    for (const auto& [number, version] : versions) {
        EXPECT_EQ(IniVersionOf(number), std::optional<BYTE>(version)) << number;
    }
    // A version exists exactly for the models of the set.ini card family, so a model changing
    // family has to gain or lose its version too.
    for (int number : AllNumbers()) {
        EXPECT_EQ(IniVersionOf(number).has_value(), Row(number).family == CardFamily::setIni) << number;
    }
    for (int number : {-2, -1, 0, 1, 9, 12, static_cast<int>(0x80000006)}) {
        EXPECT_FALSE(IniVersionOf(number).has_value()) << number;
    }
}

// The logs' model table and the file layout's: the same models (GNT-60 in neither), the logs' with
// the codes a model has before its stored identifier adds bits (VT-38, VT-54 to VT-56 differ from
// the format block's there), the file layout's with bit 0x100 on every code. The logs' own cases
// (-2, numbers outside it) are tested with the log list.
TEST(RecorderModels, TheOlderCodeTablesOfTheLogsAndTheFileLayout) {
    const std::vector<std::pair<DWORD, std::vector<int>>> logCodes = {
        {0x245, {15}},
        {0x40, {16}},
        {0x445, {17, 24}},
        {0x645, {18, 25}},
        {0x4441, {19, 27, 54}},
        {0x4445, {20, 28, 55}},
        {0x464D, {21, 30, 38}},
        {0x840, {22, 32, 33}},
        {0x441, {23}},
        {0x64D, {26}},
        {0x14645, {29, 56}},
        {0x5A53, {31, 34}},
        {0x6445, {35}},
        {0x74C5, {43, 51}},
        {0x64C5, {45, 48}},
        {0x164C5, {49}},
        {0x5ADB, {52, 53, 62, 63}},
        {0x14647, {58}},
        {0x464F, {59}},
        {0x16CC5, {64}},
    };
    for (const auto& [code, models] : logCodes) {
        for (int number : models) {
            // A fresh list for each model, so a code left by the previous one cannot satisfy the
            // comparison.
            CQLLogList log;
            ASSERT_TRUE(log.SetModel(number)) << number;
            EXPECT_EQ(log.GetModelCode(), code) << number;
        }
    }
    // The logs' table lives below the model table; it knows exactly the format block models the
    // column marks, with their code column.
    for (const RecorderModel& model : RecorderModels()) {
        CQLLogList log;
        // Two conditions are needed. Model 60 is a format block model but lacks the mark, and the
        // six set.ini models belong to the other family, so SetModel must refuse both kinds.
        const bool known = model.inCodeTables && model.family == CardFamily::formatBlock;
        EXPECT_EQ(log.SetModel(model.number), known) << model.name;
        if (known) {
            // Compared without parseExtraBits: for model 38 the log list gives 0x464D, not the
            // 0x46CD that comes from reading the stored identifier.
            EXPECT_EQ(log.GetModelCode(), model.code) << model.name;
        }
    }

    // With bit 0x100 added, codes that differ elsewhere can coincide: 0x445 of models 17 and 24
    // becomes 0x545, which model 13 has already. A model therefore cannot be recovered from its
    // file layout code.
    const std::vector<std::pair<DWORD, std::vector<int>>> fileLayoutCodes = {
        {0x501, {5}},           {0x505, {6}},           {0x705, {7}},
        {0x70D, {8}},           {0x545, {13, 17, 24}},  {0x745, {14, 18, 25}},
        {0x345, {15}},          {0x140, {16}},          {0x4541, {19, 27, 54}},
        {0x4545, {20, 28, 55}}, {0x474D, {21, 30, 38}}, {0x940, {22, 32, 33}},
        {0x541, {23}},          {0x74D, {26}},          {0x14745, {29, 56}},
        {0x5B53, {31, 34}},     {0x6545, {35}},         {0x75C5, {43, 51}},
        {0x65C5, {45, 48}},     {0x165C5, {49}},        {0x5BDB, {52, 53, 62, 63}},
        {0x14747, {58}},        {0x474F, {59}},         {0x16DC5, {64}},
    };
    std::set<int> inFileLayout;
    for (const auto& [code, models] : fileLayoutCodes) {
        for (int number : models) {
            EXPECT_EQ(FileLayoutCodeOf(number), std::optional<DWORD>(code)) << number;
            inFileLayout.insert(number);
        }
    }
    // The one model missing is 60, which the next loop checks to have no code.
    EXPECT_EQ(inFileLayout.size() + 1, AllNumbers().size());
    for (int number : {-2, -1, 60, 61}) {
        EXPECT_FALSE(FileLayoutCodeOf(number).has_value()) << number;
    }
}

// These are the first card family without models 22, 32 and 33, the three that the backup dialog
// offers AVI instead of the folder layout.
TEST(RecorderModels, WhoseCardCopiesMayBeBackedUpAndEdited) {
    ExpectExactly({"copies editable", {15, 16, 17, 18, 23, 24, 25, 26}},
                  [](const RecorderModel& m) { return m.copyEditable; });
    for (int number : AllNumbers()) {
        EXPECT_EQ(IsCopyEditable(number), Row(number).copyEditable) << number;
    }
    EXPECT_FALSE(IsCopyEditable(-1));
    EXPECT_FALSE(IsCopyEditable(22));
}

// The window knows the WLM series by its model code, stored extra bits included.
TEST(RecorderModels, WhoseStoppedVehicleRecordingsAreTimeLapse) {
    // Two models of the same series, 60 and 64 apart, share one dialog family with these three but
    // do not have the property, so it needs its own column.
    ExpectExactly({"time-lapse parking", {35, 45, 49}},
                  [](const RecorderModel& m) { return m.timeLapseParking; });
    for (int number : AllNumbers()) {
        EXPECT_EQ(HasTimeLapseParking(number), Row(number).timeLapseParking) << number;
    }
    EXPECT_FALSE(HasTimeLapseParking(-1));
}

TEST(RecorderModels, TheWlmSeriesIsKnownByItsCode) {
    for (const RecorderModel& model : RecorderModels()) {
        const bool wlm = model.series == S::WLM;
        // The predicate must give the same answer for each form a code can take: the menu's, the
        // one with the stored extra bits, and the file layout's. For model 31 the first is 0x5A53
        // and the last 0x5B53, so comparing with one fixed code would not be enough.
        EXPECT_EQ(IsWlmSeriesCode(model.code), wlm) << model.name;
        EXPECT_EQ(IsWlmSeriesCode(model.code | model.parseExtraBits), wlm) << model.name;
        // Model 60 has no file layout code, so this check is skipped for it.
        if (const std::optional<DWORD> code = FileLayoutCodeOf(model.number)) {
            EXPECT_EQ(IsWlmSeriesCode(*code), wlm) << model.name;
        }
    }
    EXPECT_FALSE(IsWlmSeriesCode(0));
}

TEST(RecorderModels, ASettingsDialogsEntryFindsItsModel) {
    for (const RecorderModel& model : RecorderModels()) {
        if (model.cfgDialog.entry >= 0) {
            // Asserted first because the next line dereferences the result. Comparing the model
            // number then shows that no two models claim the same entry.
            ASSERT_NE(FindRecorderModelByDialogEntry(model.cfgDialog.entry), nullptr) << model.name;
            EXPECT_EQ(FindRecorderModelByDialogEntry(model.cfgDialog.entry)->number, model.number);
        }
    }
    // Entry 37 is the gap between 36 and 38. Entry -1 is what rows without a dialog entry hold, so
    // the lookup must reject it and not return one of those rows.
    for (int entry : {-1, 37, 99}) {
        EXPECT_EQ(FindRecorderModelByDialogEntry(entry), nullptr) << entry;
    }
}

// The MC dialog's model groups: its four generations of VT models (the WLM models are apart), and
// the models that take speed pulses.
TEST(RecorderModels, TheMcFamilysGenerationsAndSpeedPulses) {
    // Generation 0 means none. Models 31 and 34 are in the MC dialog family yet have no
    // generation, so the two columns answer different questions.
    const std::vector<std::pair<BYTE, ModelSet>> generations = {
        {1, {"first", {19, 20, 21}}},
        {2, {"second", {27, 28, 29, 30}}},
        {3, {"third", {38, 54, 55, 56}}},
        {4, {"fourth", {58, 59}}},
    };
    for (const auto& [generation, models] : generations) {
        ExpectExactly(models, [generation = generation](const RecorderModel& m) { return m.mcGeneration == generation; });
    }
    // One model in each generation takes pulses, so the generation does not decide it.
    ExpectExactly({"speed pulses", {21, 30, 38, 59}}, [](const RecorderModel& m) { return m.mcSpeedPulse; });
    for (const RecorderModel& model : RecorderModels()) {
        // The implication runs one way: a generation requires the MC family, but being in that
        // family does not give a generation.
        if (model.mcGeneration != 0) {
            EXPECT_EQ(model.cfgFamily, CfgFamily::mc) << model.name;
        }
        // The lookups by dialog entry must agree with the row's own columns. Rows without an entry
        // are skipped, since -1 names no model.
        if (model.cfgDialog.entry >= 0) {
            EXPECT_EQ(McGenerationOfDialogEntry(model.cfgDialog.entry), model.mcGeneration) << model.name;
            EXPECT_EQ(CfgFamilyOfDialogEntry(model.cfgDialog.entry), model.cfgFamily) << model.name;
        }
    }
    EXPECT_EQ(McGenerationOfDialogEntry(-1), 0);
    // An entry that belongs to no model leads to the chooser instead of to some model's dialog.
    EXPECT_EQ(CfgFamilyOfDialogEntry(37), CfgFamily::chooser);
}

} // namespace
