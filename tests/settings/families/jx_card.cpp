/*
 * Makes JX test cards and drives the JX settings dialog without its window. A JxBlock holds the
 * settings as plain values, and PokeInto turns them into bytes of the primary block and sub-block,
 * looking the model code up in the model table. JxCard writes those bytes to an image, adds a file
 * system if asked and only then loads the settings. OpenOn hands the loaded card to the dialog,
 * after which the remaining helpers set a control first and then run the code that reacts to it.
 */
#include "tests/settings/families/jx_card.h"

#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
#include "tests/settings/cfg_dialog_support.h"
// The window layer after the fixtures.
#include "cardformat/card_password.h"
#include "tests/app/progress/ui_test_support.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <stdexcept>

namespace jx_test {

const std::array<JxModel, 5>& JxModels() {
    static const std::array<JxModel, 5> kModels = {{
        {35, 20, 20, "JX-35"},
        {45, 21, 30, "JX-45"},
        {49, 23, 35, "JX-49"},
        {60, 33, 45, "GNT-60"},
        {64, 36, 48, "JX-64"},
    }};
    return kModels;
}

// Searches by model number, not by entry or code, and throws when the number is not in the table.
// The reference stays valid because the table is static.
const JxModel& ModelOf(int number) {
    for (const JxModel& model : JxModels()) {
        if (model.number == number) {
            return model;
        }
    }
    throw std::invalid_argument("no JX model " + std::to_string(number));
}

// A nonzero otherCode wins over the model. Otherwise model 45 gives code 30, and model 0 gives
// 0xFFFFFFFF without a table lookup that would throw.
std::uint32_t JxBlock::StoredCode() const {
    if (otherCode != 0) {
        return otherCode;
    }
    return model > 0 ? ModelOf(model).code : 0xFFFFFFFFu;
}

void JxBlock::PokeInto(fixtures::FormatBlockBytes& b, Bytes* subBlock) const {
    using namespace at;
    Bytes& s = b.bytes();
    fixtures::PokeU32(s, kModelCode, StoredCode());
    fixtures::PokeU8(s, kRec, 2);
    // The three recording groups lie eight bytes apart: the sizes go to bytes 33, 41 and 49, each
    // followed by its 16-bit 10000.
    for (std::size_t k : {0u, 8u, 16u}) {
        fixtures::PokeU8(s, kSize + k, size);
        fixtures::PokeU16(s, kSize + 1 + k, 10000);
    }
    fixtures::PokeU8(s, kRateUnit, rateUnit);
    fixtures::PokeU16(s, kRate, rate);
    fixtures::PokeU8(s, kRec + 12, 1);
    fixtures::PokeU16(s, kEventRate, eventRate);
    // The block keeps event times as frame counts, not seconds: 30 frames a second times 20
    // seconds stores 600, and the 10 seconds after store 300. The product must stay within 65535,
    // since the cast keeps only 16 bits.
    fixtures::PokeU16(s, kBefore, static_cast<std::uint16_t>(eventRate * before));
    fixtures::PokeU8(s, kRec + 20, 1);
    fixtures::PokeU16(s, kPostRate, eventRate);
    fixtures::PokeU16(s, kAfter, static_cast<std::uint16_t>(eventRate * after));
    for (std::size_t i = 0; i < 3; ++i) {
        fixtures::PokeU8(s, kOverwrite + i, overwrite[i]);
    }
    fixtures::PokeU8(s, kRec + 29, 1);
    fixtures::PokeU8(s, kKinds, kinds);
    fixtures::PokeU8(s, kAudio, audio);
    fixtures::PokeU16(s, kOptionBits, optionBits);
    fixtures::PokeU8(s, kGMode, gMode);
    for (std::size_t i = 0; i < 3; ++i) {
        fixtures::PokeU8(s, kGMode + 1 + i, levels[i]);
    }
    fixtures::PokeU8(s, kBeep, beep);
    fixtures::PokeU8(s, kRec + 49, 1);
    fixtures::PokeU8(s, kBattery, battery);
    fixtures::PokeText(s, kCardId, cardId);
    // Password 0 stands for no password, so both the flag and the stored value become 0; any other
    // number is stored encoded with flag 1.
    b.Password(password != 0 ? 1 : 0, password != 0 ? EncodeCardPassword(password) : 0);
    fixtures::PokeU8(s, kSwitches, 1);
    fixtures::PokeU8(s, kSwitches + 1, 1);
    fixtures::PokeU16(s, kSwitches + 2, 1);
    b.LogRate(logRateUnit, logRateCount);
    fixtures::PokeU8(s, kDurationMode, durationMode);
    fixtures::PokeU16(s, kOffTimer, offTimer);
    fixtures::PokeU8(s, kSettingInUse, settingInUse);
    fixtures::PokeU8(s, kStartLevel, start);
    fixtures::PokeU8(s, kBrakeLevel, brake);
    // A null sub-block leaves only the primary block poked. Otherwise the sub camera takes the
    // same size and rate as the main one.
    if (subBlock != nullptr) {
        Bytes& sub = *subBlock;
        fixtures::PokeU8(sub, kSubCamera, 1);
        for (std::size_t k : {0u, 8u, 16u}) {
            fixtures::PokeU8(sub, kSubSize + k, size);
        }
        fixtures::PokeU8(sub, kSubRateUnit, rateUnit);
        fixtures::PokeU16(sub, kSubRate, rate);
    }
}

namespace {

// The stored code comes from the same StoredCode that PokeInto uses, so the image options and the
// poked block agree on the model.
fixtures::CardImage::Options ImageOptions(const JxBlock& block, const JxCard::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = 1;
    image.logSectors = block.logSectors;
    image.storedModelId = block.StoredCode();
    return image;
}

} // namespace

JxCard::JxCard(const JxBlock& block, const Options& options)
    : LoadedFamilyCard(ImageOptions(block, options)) {
    // Taking SubBlock(0) relies on ImageOptions asking for one sub-block.
    block.PokeInto(card.Management().Block(), &card.Management().SubBlock(0));
    if (options.recordings) {
        fixtures::AddNewerRecordings(card);
    }
    card.Write();
    // The file system is made inside the written image, so it follows Write. Without fileSystem,
    // configFiles are ignored.
    if (options.fileSystem) {
        settings_test::MakeCardFileSystem(card.path());
        for (const auto& [name, bytes] : options.configFiles) {
            settings_test::PutCardConfigFile(card.path(), dir.path(), name, bytes);
        }
    }
    LoadSettings();
}

void JxCard::Rewrite(const JxBlock& block) {
    // Only the sector count carries over from the old card; the other options return to their
    // defaults, so no recordings or file system are added.
    Options options;
    options.sectors = card.options().sectors;
    fixtures::CardImage again(card.path(), ImageOptions(block, options));
    block.PokeInto(again.Management().Block(), &again.Management().SubBlock(0));
    again.Write();
}

std::optional<std::string> JxCard::ConfigFile(const std::string& name) const {
    return settings_test::CardConfigFile(card.path(), name);
}

// The Qt application must exist before the dialog opens. The dialog is given the addresses of the
// card's data set and reader, so the card has to outlive its use of them.
void OpenOn(CQLJXCfgDLG& dlg, JxCard& card, int model, DWORD mask, BYTE readOnly) {
    test_progress::EnsureQtApplication();
    dlg.SetLaunchParameters(&card.data, 0, model, mask, CString(card.dir.path().c_str()), readOnly, nullptr,
                            &card.reader);
    dlg.Open();
}

void Pick(CQLJXCfgDLG& dlg, int combo, int index, void (CQLJXCfgDLG::*handler)()) {
    dlg.Panel().Select(combo, index);
    if (handler != nullptr) {
        (dlg.*handler)();
    }
}

std::string Shown(const CQLJXCfgDLG& dlg, int combo) {
    // A selection below 0 or past the last item gives an empty string instead of an out-of-range
    // access.
    const int selection = dlg.Panel().Selection(combo);
    const std::vector<std::string>& items = dlg.Panel().Items(combo);
    return selection >= 0 && selection < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(selection)]
               : std::string();
}

const std::vector<std::string>& Items(const CQLJXCfgDLG& dlg, int combo) {
    return dlg.Panel().Items(combo);
}

void Slide(CQLJXCfgDLG& dlg, int trackbar, int position) {
    dlg.Panel().SetPos(trackbar, position);
    dlg.UpdateSliderTexts(TB_THUMBPOSITION, trackbar);
}

void Click(CQLJXCfgDLG& dlg, int box, void (CQLJXCfgDLG::*handler)()) {
    // The box is flipped before the handler runs, so the handler sees the new state.
    dlg.Panel().SetCheck(box, !dlg.Panel().IsChecked(box));
    (dlg.*handler)();
}

void ChangeModel(CQLJXCfgDLG& dlg, int modelNumber) {
    const std::vector<int>& entries = dlg.ListedEntries();
    // The list is selected by position, not by model number: model 60 is entry 33, and the place
    // of 33 among the listed entries is what gets selected. If the entry is not listed, the
    // assertion returns from this helper before anything is pressed.
    const auto found = std::find(entries.begin(), entries.end(), ModelOf(modelNumber).entry);
    ASSERT_NE(found, entries.end()) << modelNumber;
    dlg.Panel().Select(CFamilyCfgFrame::kIdcModelList, static_cast<int>(found - entries.begin()));
    dlg.OnBnClickedChangeModel();
}

} // namespace jx_test
