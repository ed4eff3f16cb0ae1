/*
 * Checks the table that ties menu commands to a model's number, name, code and series, and the
 * functions that read it. Known entries and gaps are looked up by command and by number, then the
 * whole command range is walked to count the entries and test what is derived from their codes.
 * The series lists are held against the same entries, and the loaded tool menu against the series
 * lists, so the three have to be changed together when a model is added. The last test covers
 * which chosen model may edit a card's settings.
 */
#include "app/model_table.h"
#include "platform/ui/menu.h"
#include "tests/app/progress/ui_test_support.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace model_table_test {

TEST(ModelTable, IrregularEntriesMapCommandsToTheirModels) {
    // Commands and numbers do not run in step: the VT-05 family sits after VT-26 in the commands,
    // and numbering skips numbers that have no model.
    struct Case {
        // Command minus number is not a constant, so neither can be computed from the other: 400
        // gives 15 (385 apart), 411 gives 5 (406 apart) and 455 gives 64 (391 apart).
        UINT command;
        int number;
        const char* name;
        // A code does not identify a model: GNT-60 and JX-64 both have 0x16CC5. Whatever is
        // derived from the code alone comes out the same for both.
        DWORD code;
        ModelSeries series;
    } cases[] = {
        {400, 15, "ZMQ-15", 0x245, ModelSeries::ZMQ},   {411, 5, "VT-05", 0x501, ModelSeries::VT},
        {416, 14, "VT-14", 0x745, ModelSeries::VT},     {417, 22, "PX-22", 0x840, ModelSeries::PX},
        {426, 38, "VT-38", 0x464D, ModelSeries::VT},    {428, 35, "JX-35", 0x6445, ModelSeries::JX},
        {435, 43, "RK-43", 0x74C5, ModelSeries::RK},    {441, 48, "HW-48", 0x64C5, ModelSeries::HW},
        {443, 52, "WLM-52", 0x5ADB, ModelSeries::WLM},  {449, 58, "VT-58", 0x14647, ModelSeries::VT},
        {451, 60, "GNT-60", 0x16CC5, ModelSeries::GNT}, {455, 64, "JX-64", 0x16CC5, ModelSeries::JX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelEntry* byCommand = CModelTable::ByCommand(c.command);
        // The entry is dereferenced below, so a missing one has to end the test here.
        ASSERT_NE(byCommand, nullptr);
        EXPECT_EQ(byCommand->number, c.number);
        EXPECT_STREQ(byCommand->name, c.name);
        EXPECT_EQ(byCommand->code, c.code);
        EXPECT_EQ(byCommand->series, c.series);
        // Pointers are compared, not contents: both lookups must return the same entry of the
        // table.
        EXPECT_EQ(CModelTable::ByNumber(c.number), byCommand);
    }
}

TEST(ModelTable, GapsHaveNoModel) {
    // The first twelve are the holes in 400 to 455, which leaves 56 - 12 = 44 commands with a
    // model; 399 and 456 are the neighbours just outside the range.
    for (UINT command :
         {427u, 430u, 431u, 432u, 433u, 434u, 436u, 437u, 439u, 440u, 448u, 452u, 399u, 456u}) {
        EXPECT_EQ(CModelTable::ByCommand(command), nullptr) << command;
    }
    // Sixteen of these are holes in 5 to 64, and 60 - 16 gives the 44 models counted in the next
    // test; -1, 0, 4 and 65 lie outside.
    for (int number : {-1, 0, 4, 9, 10, 11, 12, 36, 37, 39, 40, 41, 42, 44, 46, 47, 50, 57, 61, 65}) {
        EXPECT_EQ(CModelTable::ByNumber(number), nullptr) << number;
        // A number without an entry still gets a caption, the one without the bracketed model
        // name.
        EXPECT_EQ(CModelTable::Caption(number), CString("Corvane")) << number;
    }
}

TEST(ModelTable, EveryCommandWithAModelHasCaptionCodeAndLayoutGroup) {
    std::set<UINT> commands;
    std::set<int> numbers;
    for (UINT command = 400; command <= 455; ++command) {
        const ModelEntry* model = CModelTable::ByCommand(command);
        if (model == nullptr) {
            continue;
        }
        SCOPED_TRACE(model->name);
        commands.insert(command);
        numbers.insert(model->number);
        EXPECT_EQ(CModelTable::Caption(model->number), CString("Corvane[") + model->name + "]");
        EXPECT_NE(model->code, 0u);
        const DWORD group = CModelTable::LayoutGroup(model->code);
        // The layout group is one of the four values that bits 12 and 13 can form, whatever else
        // the code holds.
        EXPECT_TRUE(group == 0 || group == 0x1000 || group == 0x2000 || group == 0x3000);
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // name begins with its series name, as "VT-58" does with "VT".
        EXPECT_EQ(std::string(model->name).rfind(CModelTable::SeriesName(model->series), 0), 0u);
        // Only the models without a stored model id (5 to 8, 13 and 14) carry bit 0x100.
        const bool old = model->number <= 8 || model->number == 13 || model->number == 14;
        // For example, 0x501 of VT-05 has the bit and 0x245 of ZMQ-15 does not.
        EXPECT_EQ((model->code & 0x100) != 0, old);
    }
    EXPECT_EQ(commands.size(), 44u);
    // A set drops duplicates, so 44 numbers for 44 commands means that no two commands lead to the
    // same number.
    EXPECT_EQ(numbers.size(), 44u);
    // The full table has no more entries than the walk found, so none sits under a command outside
    // 400 to 455.
    EXPECT_EQ(CModelTable::All().size(), 44u);
}

TEST(ModelTable, SeriesMenusListEveryModelOnceInItsSeries) {
    std::set<UINT> listed;
    // The series are reached by casting 0 to 7, so a ninth one would need this bound raised, here
    // and in the menu test.
    for (int s = 0; s < 8; ++s) {
        const auto series = static_cast<ModelSeries>(s);
        for (UINT command : CModelTable::SeriesCommands(series)) {
            const ModelEntry* model = CModelTable::ByCommand(command);
            ASSERT_NE(model, nullptr) << command;
            EXPECT_EQ(model->series, series) << model->name;
            // The insertion fails when the command was listed before, in this series or an earlier
            // one; with the total of 44 below, each model is listed exactly once.
            EXPECT_TRUE(listed.insert(command).second) << command;
        }
    }
    EXPECT_EQ(listed.size(), 44u);
    // The list is in menu order, which is not ascending: 411 to 416 stand between 406 and 407, and
    // 445 to 447 come before 426.
    const UINT vt[] = {402, 403, 404, 405, 406, 411, 412, 413, 414, 415, 416, 407, 408,
                       409, 410, 418, 419, 420, 421, 445, 446, 447, 426, 438, 449, 450};
    const auto menu = CModelTable::SeriesCommands(ModelSeries::VT);
    // With both ends given, the comparison also fails when one list is longer than the other.
    EXPECT_TRUE(std::equal(menu.begin(), menu.end(), std::begin(vt), std::end(vt)));
}

TEST(ModelTable, CodesGiveTheLabelSetsAndLampPanelsOfTheModels) {
    // The label set and lamp panel of every model, as the model sheet lists them.
    struct Case {
        int number;
        AccelLabelSet labels;
        int lamp;
    } cases[] = {
        {5, AccelLabelSet::A, 0},   {8, AccelLabelSet::P, 1},   {16, AccelLabelSet::None, 0},
        {19, AccelLabelSet::A, 0},  {21, AccelLabelSet::P, 1},  {22, AccelLabelSet::None, 0},
        {26, AccelLabelSet::P, 1},  {31, AccelLabelSet::PG, 2}, {35, AccelLabelSet::A, 0},
        {43, AccelLabelSet::A, 0},  {52, AccelLabelSet::PG, 3}, {58, AccelLabelSet::T, 0},
        {59, AccelLabelSet::PG, 1}, {60, AccelLabelSet::A, 0},  {63, AccelLabelSet::PG, 3},
    };
    for (const Case& c : cases) {
        const ModelEntry* model = CModelTable::ByNumber(c.number);
        ASSERT_NE(model, nullptr) << c.number;
        EXPECT_EQ(CModelTable::LabelSet(model->code), c.labels) << model->name;
        EXPECT_EQ(CModelTable::LampVariant(model->code), c.lamp) << model->name;
    }
    // Codes outside the table: the gyro-less T set of bits 0x28, and lamp panel 4.
    EXPECT_EQ(CModelTable::LabelSet(0x29), AccelLabelSet::TWithoutGyro);
    // 0x11 has none of the bits 0x28 and gives the plain T set, while 0x29 above has both and
    // gives the one without gyro.
    EXPECT_EQ(CModelTable::LabelSet(0x11), AccelLabelSet::T);
    EXPECT_EQ(CModelTable::LampVariant(0x20), 4);
    // Bit 0x08 makes the difference here: 0x20 alone selects panel 4, and with 0x08 added the
    // result is 0.
    EXPECT_EQ(CModelTable::LampVariant(0x28), 0);
}

// The value stands for a card whose model is one of two, and the caption names both instead of
// falling back to the one for unknown numbers.
TEST(ModelTable, UndecidedVt06Or07CardHasItsOwnCaption) {
    EXPECT_EQ(CModelTable::Caption(CModelTable::kVt06Or07), CString("Corvane[VT-06/07]"));
}

TEST(ModelMenu, ToolMenuHoldsTheSeriesSubmenusInTheirOrder) {
    test_progress::EnsureQtApplication();
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(203));
    CMenu* tools = menu.GetSubMenu(0);
    ASSERT_NE(tools, nullptr);
    CMenu* models = tools->GetSubMenu(0);
    ASSERT_NE(models, nullptr);
    CString text;
    tools->GetMenuString(0, text, MF_BYPOSITION);
    EXPECT_EQ(text.ToUtf8(), "機種選択(&M)");
    ASSERT_EQ(models->GetMenuItemCount(), 8);
    for (int s = 0; s < 8; ++s) {
        const auto series = static_cast<ModelSeries>(s);
        // The submenu's position is the numeric value of its series, so the enumeration and the
        // menu resource must keep the same order.
        CMenu* submenu = models->GetSubMenu(s);
        ASSERT_NE(submenu, nullptr) << s;
        models->GetMenuString(static_cast<UINT>(s), text, MF_BYPOSITION);
        // Only the start of the text is compared, so an item may carry more text after the name.
        EXPECT_EQ(text.ToUtf8().rfind(CModelTable::SeriesName(series), 0), 0u) << text.ToUtf8();
        const auto commands = CModelTable::SeriesCommands(series);
        ASSERT_EQ(submenu->GetMenuItemCount(), static_cast<int>(commands.size()));
        for (std::size_t i = 0; i < commands.size(); ++i) {
            // Position by position, the item carries the command of the series list, so a choice
            // in the menu leads to the model whose name is shown.
            EXPECT_EQ(submenu->GetMenuItemID(static_cast<int>(i)), commands[i]);
            submenu->GetMenuString(static_cast<UINT>(i), text, MF_BYPOSITION);
            EXPECT_EQ(text.ToUtf8().rfind(CModelTable::ByCommand(commands[i])->name, 0), 0u) << text.ToUtf8();
        }
    }
}

// Which chosen model may edit the settings of a card of which model, row by row of the rule.
TEST(ModelTable, TheCardsModelGroupDecidesWhichModelMayEditItsSettings) {
    constexpr int kVt06Or07 = CModelTable::kVt06Or07;
    struct Case {
        // The groups overlap, so acceptance cannot be reduced to one group number per model: cards
        // of 19 and of 58 both take 38, 48, 54 and 56, yet each refuses the other's model.
        int card;
        std::vector<int> accepted;
        std::vector<int> refused;
    } cases[] = {
        {6, {5, 8, 13, 14, kVt06Or07}, {15, 19, 43, 52}},
        {kVt06Or07, {7, kVt06Or07}, {17}},
        {17, {15, 16, 18, 22, 26, 32, 33}, {5, 19, 35, 43, 52}},
        {19, {20, 27, 31, 34, 35, 38, 45, 48, 49, 54, 56, 60, 64}, {17, 43, 52, 58, 59, 62}},
        {43, {51}, {17, 19, 52}},
        {51, {43, 51}, {48}},
        {58, {38, 48, 52, 53, 54, 55, 56, 59, 62, 63}, {17, 19, 35, 43, 60}},
        {-2, {5, 17, 19, 43, 52, 64}, {51}},
        // A card of no known model, and a card that could not be read, take every model.
        {-1, {5, 17, 51, 64}, {}},
        {99, {5, 17, 51}, {}},
    };
    for (const Case& c : cases) {
        for (int model : c.accepted) {
            EXPECT_TRUE(CModelTable::MayEditSettingsOf(c.card, model)) << c.card << " " << model;
        }
        for (int model : c.refused) {
            EXPECT_FALSE(CModelTable::MayEditSettingsOf(c.card, model)) << c.card << " " << model;
        }
        // No chosen model, and a number outside the table, always pass.
        EXPECT_TRUE(CModelTable::MayEditSettingsOf(c.card, CModelTable::kNoModel));
        // 40 is one of the numbers without an entry, and it passes even for cards whose row
        // refuses real models.
        EXPECT_TRUE(CModelTable::MayEditSettingsOf(c.card, 40));
    }
}

} // namespace model_table_test
