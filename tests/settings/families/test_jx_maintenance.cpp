// Card maintenance from the JX dialog: the settings set a format is given (the image the save
// writes, with the lamp file the screen asks for), and after a format or a data deletion the
// dialog that takes the card over, or the JX dialog reloaded on it.
#include "tests/settings/cfg_dialog_support.h"
#include "tests/settings/families/jx_card.h"
// The window layer after the fixtures.
#include "settings/families/family_cfg_dialogs.h"
#include "settings/sd_data_del_dlg.h"
#include "settings/sd_fmt_dlg.h"

#include <functional>
#include <gtest/gtest.h>

// The tests and their helpers keep to a namespace of their own, apart from the other test files.
namespace jx_maintenance_tests {

namespace {

using namespace jx_test;
using settings_test::AnsweringPresenter;
using settings_test::CapturedFamily;
using D = CQLJXCfgDLG;
using F = CFamilyCfgFrame;

// The block's area table: the extra areas C to F, then the normal, event and log areas.
constexpr std::size_t kAreaTable = fixtures::FormatBlockBytes::kAreaTable;
constexpr std::size_t kAreaTableSize = fixtures::FormatBlockBytes::kLogAreaEnd + 4 - kAreaTable;

class JxMaintenance : public ::testing::Test {
protected:
    fixtures::ScopedTimeZone tz_{"Asia/Tokyo"};
};

// The set a format is given is the image the save writes, and it names the lamp file as the
// screen has it; the format cancelled, nothing changes.
TEST_F(JxMaintenance, TheFormatIsGivenTheSavesImage) {
    struct SetCase {
        const char* name;
        int model;
        std::function<void(D&)> edit;
        bool ledFile;
        BYTE ledOn;
        // The edit changes the recording layout: the save lays the areas out anew, as the format.
        bool newLayout;
    };
    const SetCase cases[] = {
        {"JX-64, lamp off", 64,
         [](D& d) {
             Pick(d, D::kIdcResolution, 0);
             Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
             Pick(d, D::kIdcLampDisplay, 1);
         },
         true, 0, false},
        {"JX-64, lamp on, audio off", 64,
         [](D& d) {
             Click(d, D::kIdcLampSetting, &D::OnBnClickedLampSetting);
             Pick(d, D::kIdcAudioRec, 1);
         },
         true, 1, false},
        {"JX-35 in easy mode", 35,
         [](D& d) {
             Click(d, F::kIdcEasyMode, &D::OnBnClickedEasyMode);
             Pick(d, D::kIdcRecMode, 1, &D::OnCbnSelchangeRecordingMethod);
         },
         false, 0, true},
        {"JX-45 without the multi-battery", 45,
         [](D& d) { Pick(d, D::kIdcMultiBattery, 1, &D::OnCbnSelchangeMultiBattery); }, false, 0, false},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        JxBlock block;
        block.model = c.model;
        block.size = c.model == 45 ? 20 : 11;
        // The save writes the lamp file into the card's file system.
        JxCard::Options options;
        options.fileSystem = c.ledFile;
        JxCard card(block, options);
        const std::string snapshot = card.Snapshot();
        Bytes formatBlock;
        Bytes formatSub;
        int formatModel = 0;
        bool ledFile = false;
        BYTE ledOn = 9;
        {
            AnsweringPresenter prompts;
            D dlg;
            OpenOn(dlg, card);
            c.edit(dlg);
            test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& format) {
                formatModel = format.m_nModelNumber;
                ledFile = format.m_target.block.GetLedFileFlag();
                ledOn = format.m_target.block.GetLedValue();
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
            EXPECT_TRUE(prompts.Texts().empty());
        }
        EXPECT_TRUE(card.ChangedSince(snapshot).empty());
        EXPECT_EQ(formatModel, c.model);
        EXPECT_EQ(ledFile, c.ledFile);
        if (c.ledFile) {
            EXPECT_EQ(ledOn, c.ledOn);
        }
        const Bytes loaded = card.Sector(card.P());
        AnsweringPresenter prompts({IDYES});
        D dlg;
        OpenOn(dlg, card);
        c.edit(dlg);
        dlg.OnBnClickedSaveToCard();
        ASSERT_EQ(dlg.GetEndResult(), IDOK);
        const Bytes saved = card.Sector(card.P());
        // The settings and the model; the stamp, the checksum and the sub-block count are the
        // format's own to write. The areas are the format's where the save lays them out anew, and
        // otherwise stay where the card's recordings lie.
        for (std::size_t i = 24; i < kAreaTable; ++i) {
            EXPECT_EQ(formatBlock[i], saved[i]) << "byte " << i;
        }
        const Bytes& areas = c.newLayout ? formatBlock : loaded;
        EXPECT_EQ(fixtures::PeekBytes(areas, kAreaTable, kAreaTableSize),
                  fixtures::PeekBytes(saved, kAreaTable, kAreaTableSize));
        EXPECT_EQ(fixtures::PeekBytes(formatBlock, 476, 4), fixtures::PeekBytes(saved, 476, 4));
        EXPECT_EQ(fixtures::PeekBytes(formatSub, 20, 492),
                  fixtures::PeekBytes(card.Sector(card.P() + 1), 20, 492));
    }
}

// After a format or a deletion the card's model decides: a model another dialog edits hands the
// card over to it; the family's own models and a card without a model stay here, reloaded.
TEST_F(JxMaintenance, AfterAFormatOrADeletionTheCardsModelDecides) {
    struct AfterCase {
        const char* name;
        int model;          // JX model of the card afterwards, or 0
        std::uint32_t code; // another family's model code
        std::optional<CfgFamily> family;
        int handedModel;
    };
    const AfterCase cases[] = {
        {"JX-45 stays", 45, 0, std::nullopt, 0},   {"GNT-60 stays", 60, 0, std::nullopt, 0},
        {"JX-64 stays", 64, 0, std::nullopt, 0},   {"no model stays", 0, 0, std::nullopt, 0},
        {"VT-17", 0, 2, CfgFamily::firstCard, 17}, {"VT-28", 0, 13, CfgFamily::mc, 28},
        {"RK-43", 0, 28, CfgFamily::rk, 43},       {"HW-48", 0, 33, CfgFamily::sc, 48},
        {"VT-51", 0, 34, CfgFamily::ns, 51},       {"WLM-52", 0, 36, CfgFamily::fn, 52},
    };
    for (bool format : {true, false}) {
        for (const AfterCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (format ? " after a format" : " after a deletion"));
            std::optional<CapturedFamily> other;
            if (c.family) {
                other.emplace(*c.family);
            }
            JxCard card(JxBlock{});
            AnsweringPresenter prompts;
            D dlg;
            OpenOn(dlg, card);
            Pick(dlg, D::kIdcAudioRec, 1);
            const auto rewrite = [&] {
                JxBlock after;
                after.model = c.model;
                after.otherCode = c.code;
                card.Rewrite(after);
            };
            if (format) {
                test_progress::OnNextDialog<CSDFmtDLG>([&](CSDFmtDLG& dialog) {
                    rewrite();
                    dialog.EndDialog(IDOK);
                });
                dlg.OnBnClickedFormatCard();
            } else {
                test_progress::OnNextDialog<CSDDataDelDLG>([&](CSDDataDelDLG& dialog) {
                    rewrite();
                    dialog.m_bWiped = 1;
                    dialog.EndDialog(IDOK);
                });
                dlg.OnBnClickedDeleteData();
            }
            EXPECT_TRUE(prompts.Texts().empty());
            if (c.family) {
                ASSERT_EQ(other->launches.size(), 1u);
                EXPECT_EQ(other->launches.front().modelNumber, c.handedModel);
                EXPECT_EQ(dlg.GetEndResult(), IDCANCEL);
                continue;
            }
            EXPECT_FALSE(dlg.IsEnding());
            EXPECT_TRUE(dlg.IsCardRewritten());
            // The card's settings, the edit gone.
            EXPECT_EQ(Shown(dlg, D::kIdcAudioRec), "ON");
            EXPECT_EQ(dlg.GetCardInfoText().ToUtf8(), c.model != 0 ? ModelOf(c.model).name : "未設定");
        }
    }
}

} // namespace

} // namespace jx_maintenance_tests
