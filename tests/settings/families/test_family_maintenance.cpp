// Card maintenance from a family settings dialog, through the MC dialog: the card's presence, the
// settings set a format is given (the same image the save would write), and after a format or a
// data deletion the dialog that takes the card over, or this one reloaded on it.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/mc_card.h"
// The window layer after the fixtures.
#include "app/progress/end_dialog_on_abort.h"
#include "settings/cfg_dialog_factory.h"
#include "settings/families/family_cfg_dialogs.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace family_maintenance_tests {

using settings_test::kNoCard;

namespace {

using namespace mc_test;
using fixtures::PeekU8;
using settings_test::AnsweringPresenter;
using D = CQLMCCfgDLG;
using F = CFamilyCfgFrame;

class FamilyMaintenance : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// Every family's dialog stands in here and keeps the model it was launched with.
class Families {
public:
    Families() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, [this, family](const CfgLaunch& launch) {
                opened.emplace_back(family, launch.modelNumber);
                return static_cast<INT_PTR>(IDCANCEL);
            });
        }
    }
    ~Families() {
        for (CfgFamily family : kFamilies) {
            RegisterCfgFamilyDialog(family, nullptr);
        }
        RegisterFamilyCfgDialogs();
    }
    std::vector<std::pair<CfgFamily, int>> opened;

private:
    static constexpr CfgFamily kFamilies[] = {CfgFamily::firstCard, CfgFamily::jx, CfgFamily::rk,
                                              CfgFamily::sc,        CfgFamily::ns, CfgFamily::fn};
};

// Without the card the buttons say so and the dialog ends.
TEST_F(FamilyMaintenance, NoCardEndsTheDialog) {
    using Button = void (D::*)();
    const std::pair<const char*, Button> buttons[] = {
        {"format", &D::OnBnClickedFormatCard},
        {"delete", &D::OnBnClickedDeleteData},
        {"backup", &D::OnBnClickedBackup},
    };
    for (const auto& [name, button] : buttons) {
        SCOPED_TRACE(name);
        McCard card(McBlock{});
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        std::filesystem::remove(card.card.path());
        (dlg.*button)();
        EXPECT_EQ(prompts.Texts(), std::vector<std::string>{kNoCard});
        EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
    }
}

// The set a format is given is the image the save writes when it gives the recordings up: the
// screen's settings, the driver monitor, voltage and schedule of their models included.
TEST_F(FamilyMaintenance, TheFormatIsGivenTheSavesImage) {
    struct SetCase {
        const char* name;
        int model;
        std::function<void(D&)> edit;
    };
    const SetCase cases[] = {
        {"VT-59 with voltage and a schedule", 59,
         [](D& d) {
             Pick(d, D::kIdcVoltageMonitor, 0, &D::OnCbnSelchangeVoltageMonitor);
             Pick(d, D::kIdcDetectVoltage, 6);
             Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode);
         }},
        {"VT-56 with its driver monitor", 56,
         [](D& d) {
             Pick(d, D::kIdcDrowsyEvent, 0, &D::OnCbnSelchangeDrowsyEvent);
             Pick(d, D::kIdcRecMode, 0, &D::OnCbnSelchangeRecMode);
         }},
        {"VT-28", 28, [](D& d) { Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode); }},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        McBlock block;
        block.model = c.model;
        block.schedule[2] = 0x0F;
        McCard card(block);
        Bytes formatBlock;
        Bytes formatSub;
        int formatModel = 0;
        {
            AnsweringPresenter prompts;
            D dlg;
            OpenOn(dlg, card);
            c.edit(dlg);
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
                formatModel = format.m_nModelNumber;
                formatBlock.assign(512, 0);
                format.m_target.block.Serialize(formatBlock, 0);
                ASSERT_EQ(format.m_target.subBlocks.size(), 1u);
                formatSub.assign(512, 0);
                format.m_target.subBlocks[0].Serialize(formatSub, 0);
                format.EndDialog(IDCANCEL);
            });
            dlg.OnBnClickedFormatCard();
            EXPECT_FALSE(dlg.IsEnding());
            EXPECT_FALSE(dlg.IsCardRewritten());
        }
        EXPECT_EQ(formatModel, c.model);
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes saved = card.Sector(card.P());
        // The settings, the areas and the model; the stamp, the checksum and the sub-block count
        // are the format's own to write.
        for (std::size_t i = 24; i < 470; ++i) {
            // The standby schedule is VT-59's alone: the save leaves the card's bytes of other
            // models as they are, a format writes a fresh block.
            if (c.model != 59 && i >= at::kSchedule && i < at::kSchedule + 21) {
                continue;
            }
            EXPECT_EQ(formatBlock[i], saved[i]) << "byte " << i;
        }
        EXPECT_EQ(fixtures::PeekBytes(formatBlock, 476, 4), fixtures::PeekBytes(saved, 476, 4));
        EXPECT_EQ(fixtures::PeekBytes(formatSub, 20, 492),
                  fixtures::PeekBytes(card.Sector(card.P() + 1), 20, 492));
    }
}

// A quick format with "記録設定データを維持" cleared writes the screen's settings to the card, and the
// dialog then shows them as the card's, with the recordings given up.
TEST_F(FamilyMaintenance, AFormatWritesTheScreensSettings) {
    McBlock block;
    block.model = 28;
    McCard::Options options;
    options.recordings = true;
    // A card of a size the raw family's format takes (32 GB), its first partition's file system
    // as the recorder's format leaves it.
    options.sectors = 62333952;
    options.fileSystem = true;
    McCard card(block, options);
    AnsweringPresenter prompts;
    D dlg;
    OpenOn(dlg, card);
    Pick(dlg, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecMode);
    Pick(dlg, D::kIdcAudioRec, 1);
    // The format dialog ends itself once the card is formatted; the watch ends with the test.
    struct Watch {
        bool kept = false;
        bool pressed = false;
        bool finished = false;
    };
    auto watch = std::make_shared<Watch>();
    test_progress::WhileOpen([watch](CDialog& open) {
        auto* format = dynamic_cast<CSDFmtDLG*>(&open);
        if (watch->finished) {
            return true;
        }
        if (format == nullptr) {
            return false;
        }
        if (watch->pressed) {
            open.SendMessage(WM_COMMAND, IDCANCEL, 0);
            return true;
        }
        watch->kept = settings_test::Checked(*format, CSDFmtDLG::kIdcKeepSettings);
        settings_test::Click(*format, CSDFmtDLG::kIdcKeepSettings);
        watch->pressed = true;
        format->SendMessage(WM_COMMAND, CSDFmtDLG::kIdcStart, 0);
        return false;
    });
    dlg.OnBnClickedFormatCard();
    watch->finished = true;
    ASSERT_TRUE(watch->pressed);
    EXPECT_TRUE(watch->kept);
    ASSERT_FALSE(prompts.Texts().empty());
    EXPECT_EQ(prompts.Texts().back().find("SDカードのフォーマットが完了しました。"), 0u)
        << testing::PrintToString(prompts.Texts());
    EXPECT_FALSE(dlg.IsEnding());
    EXPECT_TRUE(dlg.IsCardRewritten());
    const Bytes b = card.Sector(card.P());
    EXPECT_EQ(PeekU8(b, at::kKinds), 2);
    EXPECT_EQ(PeekU8(b, at::kAudio), 2);
    EXPECT_EQ(fixtures::PeekU32(b, at::kModelCode), ModelOf(28).code);
    EXPECT_EQ(Shown(dlg, D::kIdcRecMode), "イベント記録");
    EXPECT_EQ(Shown(dlg, D::kIdcAudioRec), "OFF");
}

// After a format the card's model decides: a model another dialog edits hands the card over to
// it, the family's own models (and a card without a model) stay here, reloaded.
TEST_F(FamilyMaintenance, AfterAFormatTheCardsModelDecides) {
    struct AfterCase {
        const char* name;
        int model;          // MC model of the formatted card, or 0
        std::uint32_t code; // another family's model code
        std::optional<CfgFamily> family;
        int handedModel;
    };
    const AfterCase cases[] = {
        {"VT-28 stays", 28, 0, std::nullopt, 0},
        {"no model stays", 0, 0, std::nullopt, 0},
        {"VT-17", 0, 2, CfgFamily::firstCard, 17},
        {"JX-35", 0, 20, CfgFamily::jx, 35},
        {"GNT-60 goes to its own dialog", 0, 45, CfgFamily::jx, 60},
        {"JX-64 goes to its own dialog", 0, 48, CfgFamily::jx, 64},
        {"RK-43", 0, 28, CfgFamily::rk, 43},
        {"HW-48", 0, 33, CfgFamily::sc, 48},
        {"VT-51", 0, 34, CfgFamily::ns, 51},
        {"WLM-52", 0, 36, CfgFamily::fn, 52},
    };
    for (const AfterCase& c : cases) {
        SCOPED_TRACE(c.name);
        Families families;
        McCard card(McBlock{});
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
            McBlock formatted;
            formatted.model = c.model;
            formatted.otherCode = c.code;
            formatted.audio = 1;
            McCard::Options options;
            options.subBlocks = 2;
            card.Rewrite(formatted, options);
            format.EndDialog(IDOK);
        });
        dlg.OnBnClickedFormatCard();
        EXPECT_TRUE(prompts.Texts().empty());
        if (c.family) {
            EXPECT_EQ(families.opened, (std::vector<std::pair<CfgFamily, int>>{{*c.family, c.handedModel}}));
            EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
            continue;
        }
        EXPECT_TRUE(families.opened.empty());
        EXPECT_FALSE(dlg.IsEnding());
        EXPECT_TRUE(dlg.IsCardRewritten());
        // The card's settings, the edit gone; the working copy sized for the card's sub-blocks.
        EXPECT_EQ(Shown(dlg, D::kIdcAudioRec), "ON");
        EXPECT_EQ(dlg.GetSubBlocks().size(), 2u);
        EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), c.model == 28 ? "VT-28" : "未設定");
    }
}

// A format or a deletion after which the card's settings cannot be read ends the dialog with a
// message; a format the card's removal ended ends it too; a cancelled one changes nothing.
TEST_F(FamilyMaintenance, MaintenanceResultsEndOrKeepTheDialog) {
    const std::string unreadable = "SDカードの設定を読み込めませんでした。\n記録設定を終了します。";
    struct ResultCase {
        const char* name;
        bool format; // else the deletion
        INT_PTR result;
        bool breakCard;
        std::vector<std::string> texts;
        bool ends;
        bool rewritten;
    };
    const ResultCase cases[] = {
        {"format cancelled", true, IDCANCEL, false, {}, false, false},
        {"format ended by the card's removal", true, kClosedByRequestResult, false, {}, true, false},
        {"format, card unreadable", true, IDOK, true, {unreadable}, true, false},
        {"deletion cancelled", false, IDCANCEL, false, {}, false, false},
        {"deletion ended by the card's removal", false, kClosedByRequestResult, false, {}, true, false},
        {"deletion, card unreadable", false, IDOK, true, {unreadable}, true, false},
        {"deletion of recordings only", false, IDOK, false, {}, false, false},
    };
    for (const ResultCase& c : cases) {
        SCOPED_TRACE(c.name);
        McCard card(McBlock{});
        AnsweringPresenter prompts;
        D dlg;
        OpenOn(dlg, card);
        Pick(dlg, D::kIdcAudioRec, 1);
        auto end = [&](CDialog& maintenance) {
            if (c.breakCard) {
                fixtures::WriteImageSector(card.card.path(), card.P(), Bytes(512, 0));
                fixtures::WriteImageSector(card.card.path(), card.E(), Bytes(512, 0));
            }
            maintenance.EndDialog(static_cast<int>(c.result));
        };
        if (c.format) {
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) { end(format); });
            dlg.OnBnClickedFormatCard();
        } else {
            test_progress::OnNextDialog<CSDDataDelDLG>([&](CSDDataDelDLG& erase) {
                erase.m_bWiped = 0;
                end(erase);
            });
            dlg.OnBnClickedDeleteData();
        }
        EXPECT_EQ(prompts.Texts(), c.texts);
        EXPECT_EQ(dlg.IsEnding(), c.ends);
        if (!c.ends) {
            EXPECT_EQ(dlg.IsCardRewritten(), c.rewritten);
            // A cancelled maintenance keeps the user's edit; a reload shows the card's value.
            EXPECT_EQ(Shown(dlg, D::kIdcAudioRec), c.result == IDCANCEL ? "OFF" : "ON");
        }
    }
}

} // namespace

} // namespace family_maintenance_tests
