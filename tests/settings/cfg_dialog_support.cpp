#include "tests/settings/cfg_dialog_support.h"

#include "loading/card_formatter.h"
#include "platform/ui/button.h"
#include "tests/fixtures/disk_oracles.h"
#include "tests/fixtures/temp_dir.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace settings_test {

AnsweringPresenter::AnsweringPresenter(std::deque<int> answers)
    : answers_(std::move(answers)), previous_(CPromptService::Get().SetPresenter(this)) {}

AnsweringPresenter::~AnsweringPresenter() {
    CPromptService::Get().SetPresenter(previous_);
}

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
    image.storedModelId = static_cast<std::uint32_t>(block.modelNumber - 15);
    return image;
}

} // namespace

FamilyImage::FamilyImage(const FamilyBlock& block, const Options& options)
    : card(dir.file("card.img"), ImageOptions(block, options)) {
    block.PokeInto(card.Management().Block());
    if (options.storedModelId != 0) {
        card.Management().Block().ModelId(options.storedModelId);
    }
    if (options.newerLogs) {
        card.AddLog(3);
    }
    card.Write();
    if (options.fileSystem) {
        MakeCardFileSystem(card.path());
    }
}

FamilyCard::FamilyCard(const FamilyBlock& block, const Options& options) : FamilyImage(block, options) {
    // As the program points the data set at a card it has chosen.
    data.SetRawSourceInfo(Path(), 0, CRawCardData::kCardSource, &reader);
    EXPECT_TRUE(data.LoadCardFormat(Path(), true));
}

std::string FamilyImage::ImageBytes() const {
    return fixtures::ReadFileText(card.path());
}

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
    std::ofstream(local, std::ios::binary) << bytes;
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

bool Checked(CDialog& dlg, int id) {
    const auto* button = dynamic_cast<CButton*>(dlg.GetDlgItem(id));
    return button != nullptr && button->GetCheck() == BST_CHECKED;
}

void Click(CDialog& dlg, int id) {
    if (auto* button = dynamic_cast<CButton*>(dlg.GetDlgItem(id))) {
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
