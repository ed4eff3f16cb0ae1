// CSourceInfo: what a place the user chose holds before anything is loaded: a raw-layout card read
// by sectors (kind 1), a folder of backup images (2), a folder of PC copies (3), or a file-layout
// card or folder (4), with the recorder family and first counts of what was found. The window
// layer supplies the folder picker; a place may be a card image file, a block device, a mount
// point or any folder.
#pragma once

#include "platform/core/block_devices.h"
#include "platform/core/cstring.h"
#include "platform/core/types.h"

#include <functional>

// The folder picker through which the choosers ask the user for a place.
class IFolderPicker {
public:
    virtual ~IFolderPicker() = default;
    // Shows the picker with the prompt: 1 with the chosen place in chosenPath, 2 when the user
    // cancelled, any other value when the picker could not be shown.
    virtual int PickFolder(const CString& prompt, CString& chosenPath) = 0;
};

class CSourceInfo {
public:
    // Source kinds.
    static constexpr BYTE kNone = 0;
    static constexpr BYTE kRawCard = 1;
    static constexpr BYTE kBackupImages = 2;
    static constexpr BYTE kPcCopies = 3;
    static constexpr BYTE kFileLayout = 4;
    // Recorder families.
    static constexpr BYTE kRawFamily = 0x10;
    static constexpr BYTE kFileFamily = 0x20;

    // Everything zero and the path empty, except the family, which starts as the raw-layout one.
    // Removable drives are recognised through the given system roots.
    explicit CSourceInfo(SystemRoots roots = {});

    // Shows the picker and classifies the chosen place: 1 a source was found, 2 the user
    // cancelled, 0 no usable source. The mode byte is kept in cardFlag.
    BYTE ChooseSource(const CString& prompt, BYTE mode, IFolderPicker& picker);
    // Shows the picker and accepts only a card in a drive (a removable disk or a card image):
    // 1 accepted, 2 cancelled, 5 too small for its family, 0 not a card or not readable. The
    // family is the one the card's folders or its recorder partition show; a card that shows
    // neither (a blank card) is taken for the family of the model code the caller works for (bit
    // 0x100: the file-layout recorders).
    BYTE ChooseSettingsCard(const CString& prompt, DWORD modelCode, IFolderPicker& picker);

    // The classification that follows the picker, for a place known already.
    BYTE ClassifySource(const CString& place);
    BYTE ClassifySettingsCard(const CString& place, DWORD modelCode = 0);

    // The model-code bit of the recorders that keep their settings in files.
    static constexpr DWORD kFileLayoutModelBit = 0x100;

    BYTE cardFlag = 0;
    BYTE kind = kNone;
    BYTE family = kRawFamily;
    WORD totalCount = 0;
    WORD normalCount = 0;
    WORD eventCount = 0;
    WORD logCount = 0;
    BYTE extraChannels = 0;
    CString path;

private:
    // Asks the picker for a folder and hands it to classify: 2 when the user cancelled, 0 when no
    // folder was picked.
    BYTE ChooseAndClassify(const CString& prompt, BYTE mode, IFolderPicker& picker,
                           const std::function<BYTE(const CString&)>& classify);
    // A card in a drive: the root of a mounted removable disk, a removable block device with a
    // card in it, or a card image file.
    bool IsRemovableDrive(const CString& place) const;
    bool HasFileLayoutFolders(bool withConfig) const;
    static bool HasLayoutFolders(bool withConfig, const std::function<bool(const char*)>& hasFolder);
    // The folders with config on the chosen card, also on an image or device whose file system is
    // not mounted.
    bool CardHasFileLayoutFolders() const;
    // A partition table with the raw-layout recorder's partition behind the first one.
    bool CardHasRecorderPartition() const;
    bool ClassifyBackupImages();

    SystemRoots roots;
};
