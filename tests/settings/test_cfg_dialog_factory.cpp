// The one road to a settings dialog: which family each model number belongs to, and what the
// models of a family without a dialog get.
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "settings/cfg_dialog_factory.h"

#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace cfg_dialog_factory_tests {

namespace {

using namespace settings_test;

TEST(CfgDialogFactory, EveryModelNumberHasItsFamily) {
    struct FamilyCase {
        CfgFamily family;
        std::vector<int> models;
    };
    const FamilyCase cases[] = {
        {CfgFamily::firstCard, {15, 16, 17, 18, 22, 23, 24, 25, 26, 32, 33}},
        {CfgFamily::olderGroup, {5, 6, 7, 8, 13, 14, static_cast<int>(0x80000006u)}},
        {CfgFamily::mc, {19, 20, 21, 27, 28, 29, 30, 31, 34, 38, 54, 55, 56, 58, 59}},
        {CfgFamily::jx, {35, 45, 49, 60, 64}},
        {CfgFamily::rk, {43}},
        {CfgFamily::sc, {48}},
        {CfgFamily::ns, {51}},
        {CfgFamily::fn, {52, 53, 62, 63}},
        {CfgFamily::chooser, {-2, -1, 0, 4, 9, 37, 40, 65}},
    };
    for (const FamilyCase& c : cases) {
        for (int model : c.models) {
            EXPECT_EQ(CfgFamilyOfModel(model), c.family) << model;
        }
    }
}

// Until a family's dialog is registered, its models are told that their settings are not
// supported, and nothing opens.
TEST(CfgDialogFactory, AFamilyWithoutItsDialogIsUnsupported) {
    test_progress::EnsureQtApplication();
    for (int model : {19, 35, 43, 48, 51, 52}) {
        SCOPED_TRACE(model);
        EXPECT_FALSE(IsCfgFamilyDialogBuilt(CfgFamilyOfModel(model)));
        AnsweringPresenter prompts;
        CfgLaunch launch;
        launch.modelNumber = model;
        EXPECT_EQ(RunCfgFamilyDialog(launch), IDCANCEL);
        EXPECT_EQ(prompts.Texts(),
                  std::vector<std::string>{
                      "設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。"});
    }
    EXPECT_TRUE(IsCfgFamilyDialogBuilt(CfgFamily::firstCard));
    EXPECT_TRUE(IsCfgFamilyDialogBuilt(CfgFamily::chooser));
    EXPECT_TRUE(IsCfgFamilyDialogBuilt(CfgFamily::olderGroup));
    // A registered dialog takes the family's models; taking it away again leaves them unsupported.
    int runs = 0;
    RegisterCfgFamilyDialog(CfgFamily::jx, [&](const CfgLaunch& launch) {
        ++runs;
        EXPECT_EQ(launch.modelNumber, 60);
        return static_cast<INT_PTR>(IDOK);
    });
    CfgLaunch launch;
    launch.modelNumber = 60;
    EXPECT_EQ(RunCfgFamilyDialog(launch), IDOK);
    RegisterCfgFamilyDialog(CfgFamily::jx, nullptr);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(IsCfgFamilyDialogBuilt(CfgFamily::jx));
}

} // namespace

} // namespace cfg_dialog_factory_tests
