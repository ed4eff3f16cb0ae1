/*
 * Makes MC test cards and drives the MC settings dialog without its window. An McBlock's values
 * become bytes of the primary block and, where the card has one, the first sub-block. WriteCard
 * does the whole job of filling an image, from the pokes through recordings to the file system and
 * config files, and both the constructor and Rewrite go through it. Only the constructor loads the
 * settings afterwards, so a rewritten card can differ from what the data set holds. The dialog
 * helpers change a control and then run the matching update.
 */
#include "tests/settings/families/mc_card.h"

#include "tests/fixtures/byte_pokes.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/management_area_image.h"
// The window layer after the fixtures.
#include "cardformat/card_password.h"
#include "loading/card_formatter.h"
#include "tests/app/progress/ui_test_support.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace mc_test {

const std::array<McModel, 15>& McModels() {
    static const std::array<McModel, 15> kModels = {{
        {19, 4, 4, "VT-19"},
        {20, 5, 5, "VT-20"},
        {21, 6, 6, "VT-21"},
        {31, 12, 16, "WLM-31"},
        {27, 13, 12, "VT-27"},
        {28, 14, 13, "VT-28"},
        {29, 15, 14, "VT-29"},
        {30, 16, 15, "VT-30"},
        {34, 19, 19, "WLM-34"},
        {54, 25, 38, "VT-54"},
        {55, 26, 39, "VT-55"},
        {56, 27, 40, "VT-56"},
        {38, 28, 23, "VT-38"},
        {58, 31, 43, "VT-58"},
        {59, 32, 44, "VT-59"},
    }};
    return kModels;
}

// The model number is the search key, and it differs from the other two numbers: model 31 is entry
// 12 with code 16. An unknown number throws.
const McModel& ModelOf(int number) {
    for (const McModel& model : McModels()) {
        if (model.number == number) {
            return model;
        }
    }
    throw std::invalid_argument("no MC model " + std::to_string(number));
}

// A nonzero otherCode is stored as it is, even when a model is set. Without it, model 34 gives
// code 19, and a model of 0 or below gives 0xFFFFFFFF.
std::uint32_t McBlock::StoredCode() const {
    if (otherCode != 0) {
        return otherCode;
    }
    return model > 0 ? ModelOf(model).code : 0xFFFFFFFFu;
}

void McBlock::PokeInto(fixtures::FormatBlockBytes& b, Bytes* subBlock) const {
    using namespace at;
    Bytes& s = b.bytes();
    fixtures::PokeU32(s, kModelCode, StoredCode());
    fixtures::PokeU8(s, kRec, 2);
    // The same size and the value 8000 go into all three recording groups, which lie eight bytes
    // apart.
    for (std::size_t k : {0u, 8u, 16u}) {
        fixtures::PokeU8(s, kSize + k, size);
        fixtures::PokeU16(s, kQuality + k, 8000);
    }
    fixtures::PokeU8(s, kRateUnit, rateUnit);
    fixtures::PokeU16(s, kRate, rate);
    fixtures::PokeU8(s, kRec + 12, 1);
    fixtures::PokeU16(s, kEventRate, eventRate);
    // Event times are stored as frame counts at the event rate: a rate of 30 with 20 seconds
    // before stores 600. The cast keeps 16 bits, so rate times seconds must not pass 65535.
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
    fixtures::PokeU16(s, kExtension, extension);
    fixtures::PokeU16(s, kOptionBits, optionBits);
    fixtures::PokeU8(s, kGMode, gMode);
    for (std::size_t i = 0; i < 3; ++i) {
        fixtures::PokeU8(s, kGMode + 1 + i, levels[i]);
    }
    fixtures::PokeU8(s, kGyroMode, gyroMode);
    fixtures::PokeU8(s, kTurn, turn);
    fixtures::PokeU8(s, kBeep, beep);
    fixtures::PokeU8(s, kRec + 49, 1);
    fixtures::PokeU8(s, kMainColour, mainColour);
    fixtures::PokeU8(s, kVoltageFlag, voltageFlag);
    fixtures::PokeU8(s, kCardFormat, cardFormat);
    fixtures::PokeU8(s, kPulses, pulses);
    // The pulse input flag is derived from the pulse count, so the two cannot contradict each
    // other: a count of 0 clears it, any other sets it to 1.
    fixtures::PokeU8(s, kPulseInput, pulses != 0 ? 1 : 0);
    fixtures::PokeU8(s, kMonitorEvents, monitorEvents);
    fixtures::PokeU8(s, kMonitorWarnings, monitorWarnings);
    fixtures::PokeU8(s, kAsciiId, asciiId);
    fixtures::PokeText(s, kCardId, cardId);
    // A password of 0 means none and clears both the flag and the value; any other number is
    // encoded before it is stored.
    b.Password(password != 0 ? 1 : 0, password != 0 ? EncodeCardPassword(password) : 0);
    fixtures::PokeU8(s, kParking, parking);
    b.LogRate(logRateUnit, logRateCount);
    fixtures::PokeU8(s, kSplit, split);
    // The minutes are a 16-bit value directly after the one-byte split switch.
    fixtures::PokeU16(s, kSplit + 1, splitMinutes);
    fixtures::PokeU8(s, kStartLevel, start);
    fixtures::PokeU8(s, kBrakeLevel, brake);
    fixtures::PokeBytes(s, kSchedule, schedule);
    fixtures::PokeU16(s, kVoltage, voltage);
    // The monitor values fill consecutive bytes from kDistractSpeed on, so their order in the
    // array decides which setting each one becomes.
    for (std::size_t i = 0; i < monitorValues.size(); ++i) {
        fixtures::PokeU8(s, kDistractSpeed + i, monitorValues[i]);
    }
    // Cards without a sub-block pass null here. The sub camera has its own size, rate and colour,
    // independent of the main camera's.
    if (subBlock != nullptr) {
        Bytes& sub = *subBlock;
        fixtures::PokeU8(sub, kSubCamera, subCamera);
        for (std::size_t k : {0u, 8u, 16u}) {
            fixtures::PokeU8(sub, kSubSize + k, subSize);
        }
        fixtures::PokeU8(sub, kSubRateUnit, subRateUnit);
        fixtures::PokeU16(sub, kSubRate, subRate);
        fixtures::PokeU8(sub, kSubColour, subColour);
    }
}

namespace {

// The number of sub-blocks follows the card options, and WriteCard tests the same option before it
// takes a sub-block.
fixtures::CardImage::Options ImageOptions(const McBlock& block, const McCard::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = options.subBlocks;
    image.logSectors = block.logSectors;
    image.storedModelId = block.StoredCode();
    return image;
}

std::uint64_t FileSystemStart(const fixtures::CardImage& card) {
    // The first partition entry starts at byte 446 of sector 0 and holds its start sector 8 bytes
    // in, so the value is read from byte 454. The result is a sector number, not a byte offset.
    return fixtures::PeekU32(fixtures::ReadImageSector(card.path(), 0), 446 + 8);
}

// The block, its recordings and its file system with the config files into a card image just
// made; scratch is a file the config files pass through.
void WriteCard(fixtures::CardImage& card, const McBlock& block, const McCard::Options& options,
               const std::string& scratch) {
    // With no sub-blocks there is no SubBlock(0) to take, so null is passed and PokeInto fills the
    // primary block alone.
    block.PokeInto(card.Management().Block(),
                   options.subBlocks != 0 ? &card.Management().SubBlock(0) : nullptr);
    if (options.recordings) {
        fixtures::AddNewerRecordings(card);
    }
    card.Write();
    // Config files need the file system, so without it they are skipped too.
    if (!options.fileSystem) {
        return;
    }
    // The formatter's FAT writer lays out the first partition the table names.
    CCardFormatter formatter;
    EXPECT_TRUE(formatter.Drive().OpenWritable(card.path()));
    // The work area, here the formatter's own scratch member, and the partition number are set
    // before FormatFat runs.
    formatter.m_workArea = &formatter.m_scratch;
    formatter.m_partitionNumber = 1;
    EXPECT_EQ(kFormatDone, formatter.FormatFat());
    for (const auto& [name, bytes] : options.configFiles) {
        // The temporary stream closes at the end of this statement, so the bytes are in the
        // scratch file before mcopy reads it. Each file overwrites the one before.
        std::ofstream(scratch, std::ios::binary) << bytes;
        // The folder is requested for every file and the result is not checked, because from the
        // second file on it already exists. A failed copy below does fail the test.
        fixtures::RunMtools("mmd", card.path(), FileSystemStart(card), "::/config");
        const fixtures::ToolRun run =
            fixtures::RunMtools("mcopy", card.path(), FileSystemStart(card),
                                fixtures::ShellQuote(scratch) + " ::/config/" + name);
        EXPECT_EQ(run.exitCode, 0) << run.output;
    }
}

} // namespace

McCard::McCard(const McBlock& block, const Options& options)
    : LoadedFamilyCard(ImageOptions(block, options)) {
    // The image must be complete before LoadSettings reads it, file system included.
    WriteCard(card, block, options, dir.file("upload"));
    LoadSettings();
}

void McCard::Rewrite(const McBlock& block, const Options& options) {
    // The caller's options apply in full, including the image size, and nothing is taken over from
    // the card's first making.
    fixtures::CardImage again(card.path(), ImageOptions(block, options));
    WriteCard(again, block, options, dir.file("upload"));
}

std::optional<std::string> McCard::ConfigFile(const std::string& name) const {
    const fixtures::ToolRun run =
        fixtures::RunMtools("mtype", card.path(), FileSystemStart(card), "::/config/" + name);
    // Any mtype failure counts as absent, so a card without a file system also gives nothing.
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    return run.output;
}

// The launch values have to be set before Open, and the card must stay alive while the dialog uses
// its data set and reader.
void OpenOn(CQLMCCfgDLG& dlg, McCard& card, int model, DWORD mask, BYTE readOnly) {
    test_progress::EnsureQtApplication();
    dlg.SetLaunchParameters(&card.data, 0, model, mask, CString(card.dir.path().c_str()), readOnly, nullptr,
                            &card.reader);
    dlg.Open();
}

void Pick(CQLMCCfgDLG& dlg, int combo, int index, void (CQLMCCfgDLG::*handler)()) {
    // The selection changes first so that the handler, when one is given, works on the new choice.
    dlg.Panel().Select(combo, index);
    if (handler != nullptr) {
        (dlg.*handler)();
    }
}

std::string Shown(const CQLMCCfgDLG& dlg, int combo) {
    // No selection, or one past the item list, gives an empty string.
    const int selection = dlg.Panel().Selection(combo);
    const std::vector<std::string>& items = dlg.Panel().Items(combo);
    return selection >= 0 && selection < static_cast<int>(items.size())
               ? items[static_cast<std::size_t>(selection)]
               : std::string();
}

const std::vector<std::string>& Items(const CQLMCCfgDLG& dlg, int combo) {
    return dlg.Panel().Items(combo);
}

void Slide(CQLMCCfgDLG& dlg, int trackbar, int position) {
    // The position is set before the text update, which is told of a finished drag through
    // TB_THUMBPOSITION.
    dlg.Panel().SetPos(trackbar, position);
    dlg.UpdateSliderTexts(TB_THUMBPOSITION, trackbar);
}

void ClickEasyMode(CQLMCCfgDLG& dlg) {
    // Inverts the current state, so two calls bring the box back to where it was, with the handler
    // run each time.
    dlg.Panel().SetCheck(CFamilyCfgFrame::kIdcEasyMode, !dlg.Panel().IsChecked(CFamilyCfgFrame::kIdcEasyMode));
    dlg.OnBnClickedEasyMode();
}

} // namespace mc_test
