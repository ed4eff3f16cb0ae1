/*
 * Turns an RkBlock, a plain struct of settings, into a card image and drives the RK dialog over it
 * without a window. The card's constructor pokes the settings into the block in memory, writes the
 * image and then loads it into the data set, so that order decides what a dialog opened by OpenOn
 * can see. Pick and Shown then work through the dialog's panel, one changing a combo, the other
 * reading it back.
 */
#include "tests/settings/families/rk_card.h"

#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
// The window layer after the fixtures.
#include "tests/app/progress/ui_test_support.h"

#include <gtest/gtest.h>

namespace rk_test {

namespace {

// The frame rate's item: 30, 15, 10, 5 and 1 a second.
int RateIndex(std::uint16_t rate) {
    // A rate between two items falls to the lower one: 29 gives item 1, and anything under 5, zero
    // included, gives item 4.
    return rate >= 30 ? 0 : rate >= 15 ? 1 : rate >= 10 ? 2 : rate >= 5 ? 3 : 4;
}

// The bit rate a save gives a resolution code at a frame-rate item.
std::uint16_t BitRate(std::uint8_t size, int rateIndex) {
    static constexpr std::uint16_t kLow[] = {2000, 3000, 4000, 4000, 4000};
    static constexpr std::uint16_t kMiddle[] = {6000, 8000, 10000, 10000, 10000};
    static constexpr std::uint16_t kHigh[] = {12000, 15000, 18000, 18000, 18000};
    // Any code but 17 and 18 takes the high table, so the default code 16 at 30 frames gives
    // 12000.
    const std::uint16_t* table = size == 17 ? kLow : size == 18 ? kMiddle : kHigh;
    return table[rateIndex];
}

// These values shape the image when the base class builds it; the other settings are poked in
// afterwards.
fixtures::CardImage::Options ImageOptions(const RkBlock& block, const RkCard::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = 0;
    image.logSectors = block.logSectors;
    image.storedModelId = block.code;
    return image;
}

} // namespace

void RkBlock::PokeInto(fixtures::FormatBlockBytes& b) const {
    using namespace at;
    const int index = RateIndex(rate);
    b.Poke8(kRec, 2);
    // The three groups of recording settings lie 8 bytes apart: sizes at 33, 41 and 49, bit rates
    // at 34, 42 and 50.
    for (std::size_t k : {0u, 8u, 16u}) {
        b.Poke8(kSize + k, size).Poke16(kBitRate + k, BitRate(size, index));
    }
    b.Poke8(kRateUnit, rateUnit).Poke16(kRate, rate);
    // Event times are stored in frames, so 10 s at 30 a second becomes 300. The product is cut to
    // 16 bits and must stay within 65535. The unit is 1 here whatever rateUnit says.
    b.Poke8(kRateUnit + 8, 1)
        .Poke16(kEventRate, rate)
        .Poke16(kBefore, static_cast<std::uint16_t>(before * rate));
    b.Poke8(kRateUnit + 16, 1)
        .Poke16(kPostRate, rate)
        .Poke16(kAfter, static_cast<std::uint16_t>(after * rate));
    for (std::size_t k = 0; k < 3; ++k) {
        b.Poke8(kOverwrite + k, overwrite[k]);
    }
    b.Poke8(kRec + 29, 1).Poke8(kKinds, kinds).Poke8(kAudio, audio);
    // Bit 10 is set in either case; the G-sensor adds bit 8, giving 0x0500 when on and 0x0400 when
    // off.
    b.Poke16(kOptionBits, static_cast<std::uint16_t>((gSensor ? 0x0100 : 0) | 0x0400));
    b.Poke8(kGMode, gMode).Poke8(kGMode + 1, impact).Poke8(kGMode + 2, start).Poke8(kGMode + 3, handle);
    b.Poke8(kBeep, beep).Poke8(kRec + 49, 1);
    fixtures::PokeText(b.bytes(), kCardId, cardId);
    b.Password(passwordFlag, passwordCode);
    b.Poke8(kParking, parking).Poke8(kParking + 1, parking).Poke16(kParking + 2, parking);
    b.Poke8(kLogRateUnit, logRateUnit).Poke16(kLogRateCount, logRateCount);
    b.Poke8(kSplit, 2).Poke16(kSplit + 1, 3);
    b.Poke8(151, 2).Poke16(152, 5);
    // The sudden-start level has a second place here, filled from its own field, so a test can
    // make it differ from byte 72.
    b.Poke8(kStart3, start3).Poke8(kBrake3, brake3);
    b.Poke8(kResumeUnit, resumeUnit).Poke16(kResumeCount, resumeCount);
    b.Poke8(kInterval, 1).Poke16(kInterval + 1, 10);
}

RkCard::RkCard(const RkBlock& block, const Options& options)
    : LoadedFamilyCard(ImageOptions(block, options)) {
    block.PokeInto(card.Management().Block());
    card.Management()
        .Block()
        .Poke32(at::kExtraFirst, options.extraFirst)
        .Poke32(at::kExtraLast, options.extraLast);
    if (options.recordings) {
        fixtures::AddNewerRecordings(card);
    }
    // Pokes made after this write would not be in the image that the data set loads next.
    card.Write();
    LoadSettings();
}

void OpenOn(CQLRKDCfgDLG& dlg, CPlayData& data, CCardReader* reader, const std::string& dataPath, int model,
            DWORD mask, BYTE readOnly) {
    test_progress::EnsureQtApplication();
    dlg.SetLaunchParameters(&data, 0, model, mask, CString(dataPath.c_str()), readOnly, nullptr, reader);
    dlg.Open();
}

void OpenOn(CQLRKDCfgDLG& dlg, RkCard& card, int model, DWORD mask, BYTE readOnly) {
    OpenOn(dlg, card.data, &card.reader, card.dir.path(), model, mask, readOnly);
}

void Pick(CQLRKDCfgDLG& dlg, int combo, int index, void (CQLRKDCfgDLG::*handler)()) {
    // The selection comes first so that the handler finds the new item in the panel.
    dlg.Panel().Select(combo, index);
    if (handler != nullptr) {
        (dlg.*handler)();
    }
}

std::string Shown(const CQLRKDCfgDLG& dlg, int combo) {
    const int selection = dlg.Panel().Selection(combo);
    const std::vector<std::string>& items = dlg.Panel().Items(combo);
    // The sign is tested before the cast, as a negative selection would turn into a huge index.
    return selection >= 0 && selection < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(selection)]
               : std::string();
}

} // namespace rk_test
