/*
 * Builds SC card images from fixed default settings plus a test's own pokes, and drives the SC
 * dialog over them without a window. PokeCamera lays down what the main and extra images share,
 * and the two block functions add what sets them apart. The card's constructor applies them,
 * writes the image and loads it, after which the remaining functions act on a dialog opened on
 * that card.
 */
#include "tests/settings/families/sc_card.h"

#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
// The window layer after the fixtures.
#include "tests/app/progress/ui_test_support.h"

#include <gtest/gtest.h>

namespace sc_test {

namespace {

// The recording settings both images share: sizes, rates and event times of one camera.
void PokeCamera(FormatBlockBytes& b, std::uint8_t kinds) {
    using namespace at;
    b.Poke8(32, 2);
    for (std::size_t k : {0u, 8u, 16u}) {
        b.Poke8(kSize + k, 11).Poke16(kQuality + k, 10000);
    }
    b.Poke8(kRateUnit, 1).Poke16(kRate, 30);
    // The times are in frames: 300 at 30 a second is 10 s.
    b.Poke8(kEventUnit, 1).Poke16(kEventRate, 30).Poke16(kBefore, 300);
    b.Poke8(kPostUnit, 1).Poke16(kPostRate, 30).Poke16(kAfter, 300);
    b.Poke8(kOverwrite, 2).Poke8(kOverwrite + 1, 2).Poke8(kOverwrite + 2, 2);
    b.Poke8(61, 1).Poke8(kKinds, kinds).Poke8(kAudio, 1);
    b.Poke16(kOptionBits, 0x0500);
    b.Poke8(kGMode, 3).Poke8(kGMode + 1, 5).Poke8(kGMode + 2, 5).Poke8(kGMode + 3, 5);
    b.Poke8(kBeep, 3).Poke8(81, 1);
    // 0x3F sets bits 0 to 5, which turns on all six sensors.
    b.Poke8(kSensors, 0x3F).Poke8(kArea, 8).Poke8(kProximity, 5).Poke8(kStrong, 5).Poke8(kWeak, 5);
    b.Poke8(kStart, 5).Poke8(kBrake, 5);
    b.Poke8(kStandby, 2).Poke16(kStandby + 1, 1);
    b.Poke8(kBatteryOff, 2).Poke16(kBatteryOff + 1, 30);
    b.Poke8(kTransition, 2).Poke16(kTransition + 1, 3);
    // The voltage is in tenths, 122 for 12.2 V. Flags 3 sets the alarm and voltage detection and
    // leaves bit 2, automatic sensitivity, clear.
    b.Poke8(kVoltage, 122).Poke8(kFlags, 3);
    b.Poke8(kDoorDelay, 1).Poke16(kDoorDelay + 1, 5);
}

} // namespace

void ScMainBlock(FormatBlockBytes& b) {
    PokeCamera(b, 3);
    fixtures::PokeText(b.bytes(), at::kCardId, "PARK-48");
}

void ScExtraBlock(FormatBlockBytes& b, std::uint8_t number) {
    // Kinds 2 records events only, where the main image's 3 adds continuous recording.
    PokeCamera(b, 2);
    b.Poke8(at::kBlockNumber, number);
}

ScCard::ScCard(const Options& options, const Poke& main, const Poke& extra)
    : LoadedFamilyCard([&] {
          fixtures::CardImage::Options image;
          image.sectors = options.sectors;
          image.subBlocks = options.subBlocks;
          image.extraSets = options.extraImages;
          image.storedModelId = options.modelCode;
          return image;
      }()) {
    FormatBlockBytes& block = card.Management().Block(0);
    ScMainBlock(block);
    // The test's poke runs after the defaults, so its values win.
    if (main) {
        main(block);
    }
    // Block 0 is the main image, so extra images count from 1, and each stores its own number.
    // With no extra images the loop and the extra poke are skipped.
    for (std::uint8_t k = 1; k <= options.extraImages; ++k) {
        FormatBlockBytes& image = card.Management().Block(k);
        ScExtraBlock(image, k);
        if (extra) {
            extra(image);
        }
    }
    if (options.recordings) {
        fixtures::AddNewerRecordings(card);
    }
    card.Write();
    LoadSettings();
}

void OpenOn(CQLSCCfgDLG& dlg, ScCard& card, int model, BYTE readOnly) {
    test_progress::EnsureQtApplication();
    dlg.SetLaunchParameters(&card.data, 0, model, 0xFFFFFFFF, CString(card.dir.path().c_str()), readOnly,
                            nullptr, &card.reader);
    dlg.Open();
}

void Pick(CQLSCCfgDLG& dlg, int combo, int index, void (CQLSCCfgDLG::*handler)()) {
    dlg.Panel().Select(combo, index);
    if (handler != nullptr) {
        (dlg.*handler)();
    }
}

void Slide(CQLSCCfgDLG& dlg, int trackbar, int position) {
    // Setting the position is followed by a direct call with the thumb code, so the slider texts
    // are updated without a real drag.
    dlg.Panel().SetPos(trackbar, position);
    dlg.UpdateSliderTexts(TB_THUMBPOSITION, trackbar);
}

std::string Shown(const CQLSCCfgDLG& dlg, int combo) {
    const int selection = dlg.Panel().Selection(combo);
    const std::vector<std::string>& items = dlg.Panel().Items(combo);
    return selection >= 0 && selection < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(selection)]
               : std::string();
}

} // namespace sc_test
