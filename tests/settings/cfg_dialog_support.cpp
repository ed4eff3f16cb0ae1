/*
 * Builds card image files on disk, loads them through the program's own classes and drives modal
 * settings dialogs over them. A test first makes an image, in memory and then written out, with a
 * FAT file system laid on top if asked for. The file system helpers each find the volume anew
 * through the partition table, so they work on the file and not on the in-memory card. Dialog runs
 * queue their step before the modal loop starts, and the control helpers are then called from
 * inside that step. The presenter and the captured family register themselves globally for their
 * lifetime.
 */
#include "tests/settings/cfg_dialog_support.h"

#include "loading/card_formatter.h"
#include "platform/ui/button.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/temp_dir.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace settings_test {

// Registering hands back the presenter in force before, which the destructor reinstates. Nested
// presenters must therefore go in reverse order of creation, as locals do.
AnsweringPresenter::AnsweringPresenter(std::deque<int> answers)
    : answers_(std::move(answers)), previous_(CPromptService::Get().SetPresenter(this)) {}

AnsweringPresenter::~AnsweringPresenter() {
    CPromptService::Get().SetPresenter(previous_);
}

// The text is kept before an answer is looked up, so Texts() also holds the boxes that got the
// default IDOK.
int AnsweringPresenter::Present(const PromptRequest& request) {
    texts_.push_back(request.text.ToUtf8());
    if (answers_.empty()) {
        return IDOK;
    }
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
}

namespace {

fixtures::CardImage::Options ImageOptions(const FamilyBlock& block, const FamilyImage::Options& options) {
    fixtures::CardImage::Options image;
    image.sectors = options.sectors;
    image.subBlocks = options.subBlocks;
    // The block stores the model less 15, the same sum PokeInto makes: model 17 is stored as 2.
    image.storedModelId = static_cast<std::uint32_t>(block.modelNumber - 15);
    return image;
}

} // namespace

// The folder is declared ahead of the card, so it exists by the time the card's path inside it is
// formed.
FamilyImage::FamilyImage(const FamilyBlock& block, const Options& options)
    : card(dir.file("card.img"), ImageOptions(block, options)) {
    block.PokeInto(card.Management().Block());
    if (options.storedModelId != 0) {
        // PokeInto has just stored the block's own model, so the override has to come after it.
        card.Management().Block().ModelId(options.storedModelId);
    }
    if (options.newerLogs) {
        card.AddLog(3);
    }
    // The block and the log are changed in memory and reach the file here. The formatter opens
    // that file by path, so the file system can only follow.
    card.Write();
    if (options.fileSystem) {
        MakeCardFileSystem(card.path());
    }
}

FamilyCard::FamilyCard(const FamilyBlock& block, const Options& options) : FamilyImage(block, options) {
    // As the program points the data set at a card it has chosen.
    data.SetRawSourceInfo(Path(), 0, CRawCardData::kCardSource, &reader);
    // A failed load is reported as a test failure, yet the object is still built and the test goes
    // on.
    EXPECT_TRUE(data.LoadCardFormat(Path(), true));
}

std::string FamilyImage::ImageBytes() const {
    return fixtures::ReadFileText(card.path());
}

// The handler captures this, so it must not outlive the object; that is why the destructor
// unregisters it and copying is deleted. Its IDCANCEL makes the launch look like a dialog the user
// cancelled.
CapturedFamily::CapturedFamily(CfgFamily family) : family_(family) {
    RegisterCfgFamilyDialog(family_, [this](const CfgLaunch& launch) {
        launches.push_back(launch);
        return static_cast<INT_PTR>(IDCANCEL);
    });
}

CapturedFamily::~CapturedFamily() {
    RegisterCfgFamilyDialog(family_, nullptr);
}

std::uint64_t FileSystemStartOf(const std::string& image) {
    // The partition table starts at byte 446 of sector 0, and an entry's first sector is the
    // 32-bit value 8 bytes in.
    return fixtures::PeekU32(fixtures::ReadImageSector(image, 0), 446 + 8);
}

void MakeCardFileSystem(const std::string& image) {
    // The formatter's FAT writer lays out the first partition the table names.
    CCardFormatter formatter;
    EXPECT_TRUE(formatter.Drive().OpenWritable(image));
    formatter.m_workArea = &formatter.m_scratch;
    formatter.m_partitionNumber = 1;
    EXPECT_EQ(kFormatDone, formatter.FormatFat());
}

// Reads the boot sector's layout fields. The 16-bit FAT size and volume size are 0 when the 32-bit
// fields hold the value instead, as on FAT32. With a partition at sector 8192 and 32 reserved
// sectors, the first FAT starts at 8224.
CardFatRegion CardFatRegionOf(const std::string& image) {
    const std::uint64_t start = FileSystemStartOf(image);
    const fixtures::Bytes boot = fixtures::ReadImageSector(image, start);
    CardFatRegion region;
    const std::uint32_t fat16 = fixtures::PeekU16(boot, 22);
    region.first = start + fixtures::PeekU16(boot, 14);
    region.sectors = fat16 != 0 ? fat16 : fixtures::PeekU32(boot, 36);
    region.copies = fixtures::PeekU8(boot, 16);
    const std::uint32_t total16 = fixtures::PeekU16(boot, 19);
    region.volumeSectors = total16 != 0 ? total16 : fixtures::PeekU32(boot, 32);
    return region;
}

void FillCardFileSystem(const std::string& image) {
    const std::uint64_t start = FileSystemStartOf(image);
    const fixtures::Bytes boot = fixtures::ReadImageSector(image, start);
    const CardFatRegion region = CardFatRegionOf(image);
    // Root directory entries take 32 bytes, rounded up to whole sectors: 512 entries give 32
    // sectors, and FAT32's 0 entries give none.
    const std::uint64_t rootSectors = (fixtures::PeekU16(boot, 17) * 32u + 511) / 512;
    const std::uint64_t dataFirst = region.first - start + region.sectors * region.copies + rootSectors;
    const std::uint64_t clusters = (region.volumeSectors - dataFirst) / fixtures::PeekU8(boot, 13);
    // The cluster count alone decides the FAT type, by the standard limits: below 4085 is FAT12,
    // from 65525 on FAT32, and FAT16 between.
    const bool fat12 = clusters < 4085;
    const bool fat32 = clusters >= 65525;
    const std::uint64_t entryBytes = fat32 ? 4 : 2;
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open()) << image;
    std::vector<char> fat(region.sectors * 512);
    file.seekg(static_cast<std::streamoff>(region.first * 512));
    ASSERT_TRUE(file.read(fat.data(), static_cast<std::streamsize>(fat.size())));
    // Entries 0 and 1 are reserved, so the data clusters are numbered 2 to clusters + 1.
    for (std::uint64_t cluster = 2; cluster < clusters + 2; ++cluster) {
        if (fat12) {
            // Two entries in three bytes: an even one in the low 12 bits, an odd one in the high.
            auto* pair = reinterpret_cast<unsigned char*>(&fat[cluster + cluster / 2]);
            // Cluster 4 starts at byte 6 and uses the low 12 bits; cluster 5 starts at byte 7 and
            // uses the high 12.
            const unsigned value = pair[0] | (pair[1] << 8);
            const unsigned entry = (cluster & 1) != 0 ? value >> 4 : value & 0x0FFF;
            if (entry == 0) {
                // The four bits belonging to the neighbouring entry are kept: an odd entry read as
                // 0x000A becomes 0xFF7A.
                const unsigned bad =
                    (cluster & 1) != 0 ? (value & 0x000F) | (0xFF7u << 4) : (value & 0xF000) | 0xFF7u;
                pair[0] = static_cast<unsigned char>(bad);
                pair[1] = static_cast<unsigned char>(bad >> 8);
            }
            continue;
        }
        char* entry = &fat[cluster * entryBytes];
        std::uint32_t value = 0;
        std::memcpy(&value, entry, entryBytes);
        // The top four bits of a FAT32 entry are reserved and do not count towards whether it is
        // free.
        if ((fat32 ? value & 0x0FFFFFFF : value) == 0) {
            value = fat32 ? 0x0FFFFFF7 : 0xFFF7;
            std::memcpy(entry, &value, entryBytes);
        }
    }
    // The first copy was the one read; writing it to each copy keeps them all alike.
    for (std::uint64_t copy = 0; copy < region.copies; ++copy) {
        file.seekp(static_cast<std::streamoff>((region.first + copy * region.sectors) * 512));
        ASSERT_TRUE(file.write(fat.data(), static_cast<std::streamsize>(fat.size())));
    }
    if (fat32) {
        // The FSInfo sector's count of free clusters follows.
        const std::uint64_t info = start + fixtures::PeekU16(boot, 48);
        file.seekp(static_cast<std::streamoff>(info * 512 + 488));
        const char none[4] = {0, 0, 0, 0};
        ASSERT_TRUE(file.write(none, 4));
    }
}

// An empty file gives an empty string, while a failed mtype run of whatever cause gives no value.
std::optional<std::string> CardConfigFile(const std::string& image, const std::string& name) {
    const fixtures::ToolRun run =
        fixtures::RunMtools("mtype", image, FileSystemStartOf(image), "::/config/" + name);
    if (run.exitCode != 0) {
        return std::nullopt;
    }
    return run.output;
}

void PutCardConfigFile(const std::string& image, const std::string& scratchFolder, const std::string& name,
                       const std::string& bytes) {
    const std::string local = scratchFolder + "/upload";
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // mcopy reads them.
    std::ofstream(local, std::ios::binary) << bytes;
    // The result is not checked, because the folder may be there from an earlier call.
    fixtures::RunMtools("mmd", image, FileSystemStartOf(image), "::/config");
    const fixtures::ToolRun run = fixtures::RunMtools("mcopy", image, FileSystemStartOf(image),
                                                      fixtures::ShellQuote(local) + " ::/config/" + name);
    ASSERT_EQ(run.exitCode, 0) << run.output;
}

INT_PTR RunOnCard(CCfgDlgFrame& dlg, FamilyCard& card, const std::function<void()>& step, BYTE readOnly,
                  DWORD mask, int modelNumber) {
    return RunOnSource(dlg, card.data, card.reader, CString(card.dir.path().c_str()), step, readOnly, mask,
                       modelNumber);
}

// DoModal blocks until the dialog ends, so the parameters and the step must be in place before it.
// Nothing here closes the dialog: the step has to bring that about.
INT_PTR RunOnSource(CCfgDlgFrame& dlg, ILoadedSource& source, CCardReader& reader, const CString& dataPath,
                    const std::function<void()>& step, BYTE readOnly, DWORD mask, int modelNumber) {
    test_progress::EnsureQtApplication();
    dlg.SetLaunchParameters(&source, 0, modelNumber, mask, dataPath, readOnly, nullptr, &reader);
    test_progress::WhileOpen([&](CDialog& open) {
        if (&open == &dlg) {
            step();
        }
        return true;
    });
    return dlg.DoModal();
}

CComboBox& ComboOf(CDialog& dlg, int id) {
    auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(id));
    EXPECT_NE(combo, nullptr) << id;
    return *combo;
}

void Choose(CDialog& dlg, int id, int index) {
    ComboOf(dlg, id).SetCurSel(index);
    // SetCurSel sends no notification of its own, so the dialog's handler would not run without
    // this message.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), 0);
}

std::vector<std::string> ItemsOf(CDialog& dlg, int id) {
    CComboBox& combo = ComboOf(dlg, id);
    std::vector<std::string> items;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString text;
        combo.GetLBText(i, text);
        items.push_back(text.ToUtf8());
    }
    return items;
}

bool Enabled(CDialog& dlg, int id) {
    return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE;
}

// A missing control or one that is not a button reads as unchecked, so false does not prove the
// control exists.
bool Checked(CDialog& dlg, int id) {
    const auto* button = dynamic_cast<CButton*>(dlg.GetDlgItem(id));
    return button != nullptr && button->GetCheck() == BST_CHECKED;
}

void Click(CDialog& dlg, int id) {
    if (auto* button = dynamic_cast<CButton*>(dlg.GetDlgItem(id))) {
        // The low four bits of the style hold the button's kind. Toggling comes before the command
        // so that the handler reads the new state.
        if ((button->GetStyle() & 0xF) == BS_AUTOCHECKBOX) {
            button->SetCheck(button->GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED);
        }
    }
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

bool IsNewest(const CDialog& dlg) {
    const auto open = CDialog::GetOpenDialogs();
    return !open.empty() && open.back() == &dlg && !dlg.IsEnding();
}

} // namespace settings_test
