#include "loading/source_info.h"

#include "loading/backup_header.h"
#include "loading/card_config_files.h"
#include "loading/physical_drive.h"
#include "platform/core/paths.h"
#include "records/mbr_record.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <utility>

namespace {

constexpr int kPickerConfirmed = 1;
constexpr int kPickerCancelled = 2;

std::string Native(const CString& place) {
    return ToNativePath(place.ToUtf8());
}

// A folder below base, its components matched without case as on the card's file system.
bool IsFolderNoCase(const std::string& base, const char* relative) {
    const std::optional<std::string> folder = ResolvePathNoCase(base, relative);
    return folder && IsDirectory(*folder);
}

// Files in a folder below base that match pattern (without case), at most what 16 bits hold.
WORD CountFiles(const std::string& base, const char* folder, const char* pattern) {
    const std::optional<std::string> resolved = ResolvePathNoCase(base, folder);
    if (!resolved || !IsDirectory(*resolved)) {
        return 0;
    }
    const std::size_t count = FindFiles(*resolved, pattern, {FindKind::Files, true}).size();
    return static_cast<WORD>(std::min<std::size_t>(count, 0xFFFF));
}

WORD SaturatingSum(WORD a, WORD b, WORD c) {
    return static_cast<WORD>(std::min<unsigned>(static_cast<unsigned>(a) + b + c, 0xFFFF));
}

} // namespace

CSourceInfo::CSourceInfo(SystemRoots roots) : roots(std::move(roots)) {}

bool CSourceInfo::IsRemovableDrive(const CString& place) const {
    CPhysicalDrive drive(roots);
    return !drive.ResolvePhysicalDrive(place).IsEmpty() && drive.IsRemovable();
}

bool CSourceInfo::HasFileLayoutFolders(bool withConfig) const {
    const std::string base = Native(path);
    return HasLayoutFolders(withConfig, [&](const char* folder) { return IsFolderNoCase(base, folder); });
}

bool CSourceInfo::HasLayoutFolders(bool withConfig, const std::function<bool(const char*)>& hasFolder) {
    for (const char* folder : {"CH1", "CH1/normal", "CH1/event", "log"}) {
        if (!hasFolder(folder)) {
            return false;
        }
    }
    return !withConfig || hasFolder("config");
}

bool CSourceInfo::CardHasFileLayoutFolders() const {
    if (IsDirectory(Native(path))) {
        return HasFileLayoutFolders(true);
    }
    // A card named by its drive: its file system through the mount of its first partition, or
    // through the FAT reader when that is not mounted.
    CCardConfigFiles card(roots);
    return card.Open(path) &&
           HasLayoutFolders(true, [&](const char* folder) { return card.HasFolder(folder); });
}

BYTE CSourceInfo::ChooseAndClassify(const CString& prompt, BYTE mode, IFolderPicker& picker,
                                    const std::function<BYTE(const CString&)>& classify) {
    cardFlag = mode;
    CString chosen;
    const int picked = picker.PickFolder(prompt, chosen);
    if (picked == kPickerCancelled) {
        return 2;
    }
    if (picked != kPickerConfirmed) {
        return 0;
    }
    return classify(chosen);
}

BYTE CSourceInfo::ChooseSource(const CString& prompt, BYTE mode, IFolderPicker& picker) {
    return ChooseAndClassify(prompt, mode, picker,
                             [this](const CString& place) { return ClassifySource(place); });
}

BYTE CSourceInfo::ClassifySource(const CString& place) {
    path = place;
    if (IsRemovableDrive(place)) {
        kind = kRawCard;
    }
    const std::string base = Native(path);

    if (HasFileLayoutFolders(false)) {
        kind = kFileLayout;
        family = kFileFamily;
        normalCount = CountFiles(base, "CH1/normal", "*.vdd");
        eventCount = CountFiles(base, "CH1/event", "*.vdd");
        logCount = CountFiles(base, "log", "*.log");
        extraChannels = 0;
        for (int n = 2; n <= 7; ++n) {
            const std::string folder = "ch" + std::to_string(n);
            if (IsFolderNoCase(base, folder.c_str()) && n - 1 > extraChannels) {
                extraChannels = static_cast<BYTE>(n - 1);
            }
        }
        totalCount = SaturatingSum(normalCount, eventCount, logCount);
        return 1;
    }

    if (IsFolderNoCase(base, "normal") && IsFolderNoCase(base, "event") && IsFolderNoCase(base, "log")) {
        kind = kPcCopies;
        family = kRawFamily;
        normalCount = CountFiles(base, "normal", "*.qfd");
        eventCount = CountFiles(base, "event", "*.qfd");
        logCount = CountFiles(base, "log", "*.qlog");
        extraChannels = 0;
        totalCount = SaturatingSum(normalCount, eventCount, logCount);
        return 1;
    }

    return ClassifyBackupImages() ? 1 : 0;
}

bool CSourceInfo::ClassifyBackupImages() {
    const std::string base = Native(path);
    const std::vector<std::string> matches =
        IsDirectory(base) ? FindFiles(base, "*.bak", {FindKind::Files, true}) : std::vector<std::string>();
    if (matches.empty() && kind != kRawCard) {
        return false;
    }
    family = kRawFamily;
    totalCount = 0;
    // The pattern matches any case, and so do the images' names ("B.BAK" as "b.bak").
    for (const std::string& name : matches) {
        if (HasBackupImageExtension(name) && totalCount < 0xFFFF) {
            ++totalCount;
        }
    }
    if (totalCount > 0) {
        kind = kBackupImages;
    }
    return totalCount > 0 || kind == kRawCard;
}

BYTE CSourceInfo::ChooseSettingsCard(const CString& prompt, DWORD modelCode, IFolderPicker& picker) {
    return ChooseAndClassify(prompt, 0, picker, [this, modelCode](const CString& place) {
        return ClassifySettingsCard(place, modelCode);
    });
}

bool CSourceInfo::CardHasRecorderPartition() const {
    CPhysicalDrive drive(roots);
    std::array<BYTE, 512> sector{};
    CMbrRecord mbr;
    return drive.Open(path) && drive.ReadSector(sector, 0) && mbr.Parse(sector) &&
           mbr.GetUsedPartitionCount() >= 2;
}

BYTE CSourceInfo::ClassifySettingsCard(const CString& place, DWORD modelCode) {
    path = place;
    if (IsRemovableDrive(place)) {
        cardFlag = 1;
        kind = kRawCard;
    }
    if (kind != kRawCard) {
        return 0;
    }
    family = kRawFamily;
    if (CardHasFileLayoutFolders()) {
        kind = kFileLayout;
        family = kFileFamily;
    } else if ((modelCode & kFileLayoutModelBit) != 0 && !CardHasRecorderPartition()) {
        // A blank card, to be formatted for the file-layout model the user works for.
        family = kFileFamily;
    }
    return CheckCardCapacity(path, family, roots);
}
