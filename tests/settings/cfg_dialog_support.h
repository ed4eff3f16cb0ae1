// What the settings dialogs' tests share: a card image of the first card-based family with a data
// set that loaded its settings, a presenter that answers message boxes from a list, the controls
// of an open dialog read and worked as the user does, another family's dialog standing in for the
// factory's, and the files of a card image's config folder.
#pragma once

#include "tests/fixtures/card_image.h"
#include "tests/fixtures/temp_dir.h"
#include "tests/settings/cfg_family_block.h"
// The window layer after the fixtures, whose field names Qt's keyword macros would take over.
#include "loading/card_reader.h"
#include "platform/ui/combo_box.h"
#include "platform/ui/dialog.h"
#include "platform/ui/prompt_service.h"
#include "playback/play_data.h"
#include "settings/cfg_dlg_frame.h"
#include "tests/app/progress/ui_test_support.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace settings_test {

// Answers message boxes from a list (IDOK once the list is used up) and keeps what was asked.
class AnsweringPresenter : public IPromptPresenter {
public:
    explicit AnsweringPresenter(std::deque<int> answers = {});
    ~AnsweringPresenter() override;

    int Present(const PromptRequest& request) override;
    const std::vector<std::string>& Texts() const { return texts_; }

private:
    std::deque<int> answers_;
    IPromptPresenter* previous_;
    std::vector<std::string> texts_;
};

// A card image of the family.
struct FamilyImage {
    struct Options {
        // A log recorded after the block's counters (recordings a save may have to wipe).
        bool newerLogs = false;
        // Byte 476 of the block; 0 keeps the family block's own model.
        std::uint32_t storedModelId = 0;
        std::uint64_t sectors = 1u << 16;
        // A FAT file system in the card's first partition (the config folder's home).
        bool fileSystem = false;
        // Sub-blocks beside the block, which the family's recorders do not keep.
        std::uint8_t subBlocks = 0;
    };
    explicit FamilyImage(const FamilyBlock& block) : FamilyImage(block, Options{}) {}
    FamilyImage(const FamilyBlock& block, const Options& options);

    fixtures::Bytes Sector(std::uint32_t sector) const {
        return fixtures::ReadImageSector(card.path(), sector);
    }
    std::string ImageBytes() const;
    CString Path() const { return CString(card.path().c_str()); }

    fixtures::TempDir dir;
    fixtures::CardImage card;
};

// A card image of the family with a data set that loaded its settings.
struct FamilyCard : FamilyImage {
    explicit FamilyCard(const FamilyBlock& block) : FamilyCard(block, Options{}) {}
    FamilyCard(const FamilyBlock& block, const Options& options);

    CPlayData data;
    // The list job's reader (the main window's, in the program).
    CCardReader reader;
};

// A family's dialog standing in for the one the factory would run, until this object goes; it
// keeps what it was launched with.
class CapturedFamily {
public:
    explicit CapturedFamily(CfgFamily family);
    ~CapturedFamily();
    CapturedFamily(const CapturedFamily&) = delete;
    CapturedFamily& operator=(const CapturedFamily&) = delete;
    std::vector<CfgLaunch> launches;

private:
    CfgFamily family_;
};

// Lays a FAT file system into a card image's first partition, as the recorder's format leaves it.
void MakeCardFileSystem(const std::string& image);
// The first sector of a card image's first partition, where its FAT file system lies.
std::uint64_t FileSystemStartOf(const std::string& image);
// Where the FATs of a card image's file system lie: the first sector of the first copy (from the
// image's start), the sectors of a copy and the copies.
struct CardFatRegion {
    std::uint64_t first = 0;
    std::uint64_t sectors = 0;
    std::uint64_t copies = 0;
    std::uint64_t volumeSectors = 0;
    bool Holds(std::uint64_t sector) const { return sector >= first && sector < first + sectors * copies; }
};
CardFatRegion CardFatRegionOf(const std::string& image);
// Leaves the card's FAT file system without a free cluster (each free one marked bad in
// every FAT copy, as a check of the volume accepts), so that any write needing room fails.
void FillCardFileSystem(const std::string& image);
// A file of the card's config folder as mtools reads it; none when it is not there.
std::optional<std::string> CardConfigFile(const std::string& image, const std::string& name);
// Puts a file into the card's config folder with mtools (through a file in scratchFolder).
void PutCardConfigFile(const std::string& image, const std::string& scratchFolder, const std::string& name,
                       const std::string& bytes);

// Runs a settings dialog on the card (the list job reading with the card's reader, the card's
// folder as data path); step acts once on the dialog when it shows.
INT_PTR RunOnCard(CCfgDlgFrame& dlg, FamilyCard& card, const std::function<void()>& step, BYTE readOnly = 0,
                  DWORD mask = 0xFFFFFFFF, int modelNumber = -1);
// The same on any loaded source, with reader as the list job's reader and dataPath as data path.
INT_PTR RunOnSource(CCfgDlgFrame& dlg, ILoadedSource& source, CCardReader& reader, const CString& dataPath,
                    const std::function<void()>& step, BYTE readOnly = 0, DWORD mask = 0xFFFFFFFF,
                    int modelNumber = -1);

CComboBox& ComboOf(CDialog& dlg, int id);
// Chooses an item as the user does: selection, then the notification.
void Choose(CDialog& dlg, int id, int index);
std::vector<std::string> ItemsOf(CDialog& dlg, int id);
bool Enabled(CDialog& dlg, int id);
bool Checked(CDialog& dlg, int id);
// Clicks a button (a check box toggles first, as a click does).
void Click(CDialog& dlg, int id);
// Whether dlg is the newest dialog with a window and nothing has ended it.
bool IsNewest(const CDialog& dlg);
using test_progress::OnNextDialog;

// What the settings dialogs ask and warn in their message boxes.
inline const std::string kConfirm = "設定変更します。\nSDカードに保存しますか？";
inline const std::string kBackupQuestion = "設定が変更されたためデータを削除します。バックアップしますか？";
inline const std::string kDeleteQuestion = "録画データが削除されます。続行しますか？";
inline const std::string kWriteProtected =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
inline const std::string kNoCard = "SDカードが挿入されていません。";
inline const std::string kUnsupported =
    "設定が非対応の機種です。\nCorvaneが最新のバージョンかどうか確認してください。";

// The card-based dialog's beep and vehicle-speed pulse combos.
inline constexpr int kBeepCombo = 20815;
inline constexpr int kPulseCombo = 20859;

} // namespace settings_test
