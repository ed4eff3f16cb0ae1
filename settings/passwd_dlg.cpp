#include "settings/passwd_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
#include "loading/card_format_check.h"
#include "loading/management_area.h"
#include "platform/core/app_messages.h"
#include "platform/core/paths.h"
#include "platform/core/text_file.h"
#include "platform/ui/data_exchange.h"
#include "records/boot_sector.h"
#include "records/mbr_record.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t kSector = 512;
// The longest set.ini line the recorders write; the rest of a longer line is not read.
constexpr std::size_t kMaxSetIniLine = 259;

// A number as the C library's decimal conversion reads it: leading white space, an optional sign,
// then digits up to the first other character (no digits give 0, too many saturate). The callers
// keep its low 16 bits, as the recorder's 16-bit field does.
long LeadingNumber(const std::string& text, std::size_t from = 0) {
    return from < text.size() ? std::strtol(text.c_str() + from, nullptr, 10) : 0;
}

} // namespace

BEGIN_MESSAGE_MAP(CPasswdDLG, CDialog)
ON_MESSAGE(kMsgCloseDialogs, &CPasswdDLG::OnCloseRequest)
END_MESSAGE_MAP()

CPasswdDLG::CPasswdDLG(SystemRoots roots) : CDialog(IDD, nullptr), m_roots(std::move(roots)) {
    m_strPrompt = CString::FromUtf8("SDカードのパスワードを入力してください。");
}

CPasswdDLG::~CPasswdDLG() = default;

void CPasswdDLG::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, kIdcPassword, m_strPassword);
    DDX_Text(pDX, kIdcPrompt, m_strPrompt);
}

LRESULT CPasswdDLG::OnCloseRequest(WPARAM, LPARAM) {
    // The card went away: the prompt cancels itself, and a settings dialog waiting on it closes too.
    if (m_hOwnerDialog != 0) {
        if (auto* owner = dynamic_cast<CDialog*>(CWnd::FromHandle(m_hOwnerDialog))) {
            EndDialogOnAbort(*owner);
        }
    }
    EndDialog(IDCANCEL);
    return 0;
}

BYTE CPasswdDLG::ReadStoredPassword(const CString& path, BYTE family) {
    return family == 0x20 ? ReadSetIniPassword(path) : ReadRawLayoutPassword(path);
}

bool CPasswdDLG::ReadSector(CPhysicalDrive& drive, std::uint64_t sector, BYTE* buffer) {
    if (sector >= CPhysicalDrive::kNoSector) {
        return false;
    }
    return drive.ReadSector(std::span<BYTE>(buffer, kSector), static_cast<DWORD>(sector));
}

BYTE CPasswdDLG::ReadRawLayoutPassword(const CString& path) {
    CPhysicalDrive drive(m_roots);
    std::array<BYTE, kSector> sector{};
    CMbrRecord mbr;
    m_bNoReadRights = false;
    m_bReadFailed = false;
    m_bUnfinishedFormat = false;
    m_strNotice.Empty();
    if (!drive.Open(path)) {
        const SysStatus why = drive.GetLastError().status;
        m_bNoReadRights = why == SysStatus::AccessDenied || why == SysStatus::DeviceAccessDenied;
        m_strStatus = "(5:1)";
        return kCardInvalid;
    }
    if (!ReadSector(drive, 0, sector.data())) {
        m_bReadFailed = true;
        m_strStatus = "(5:1)";
        return kCardInvalid;
    }
    if (!mbr.Parse(sector)) {
        m_strStatus = "(5:1)";
        return kCardInvalid;
    }
    const DWORD partitions = mbr.GetUsedPartitionCount();
    if (partitions < 2) {
        m_strStatus = "(5:2)";
        return kCardInvalid;
    }
    // A complete format that stopped may have given the first partition no boot sector yet: the card
    // is told as such, and the recorder's partition is still judged, so that a card whose area can
    // be read opens with what it holds.
    m_bUnfinishedFormat = ShowsUnfinishedFormat(drive);
    // The recorder's partition (the second one) opens with the format block, which is judged with
    // its mirror below rather than as a boot sector.
    for (DWORD p = 0; p < partitions; ++p) {
        if (p == 1 || (p == 0 && m_bUnfinishedFormat)) {
            continue;
        }
        CBootSector boot;
        const std::uint64_t start = mbr.GetStartSector(static_cast<int>(p)).GetValue();
        if (!ReadSector(drive, start, sector.data())) {
            m_bReadFailed = start < drive.GetReachedSectorCount();
            m_strStatus = "(5:3)";
            return kCardInvalid;
        }
        if (!boot.Parse(sector)) {
            m_strStatus = "(5:3)";
            return kCardInvalid;
        }
    }
    // The format block starts the recorder's partition and its mirror ends it. The formatter puts
    // that partition at sector 931770; the check follows the partition table, as the card loader
    // does, so that both judge the same card alike.
    const std::uint64_t blockSector = mbr.GetStartSector(1).GetValue();
    const std::uint64_t mirrorSector = blockSector - 1 + mbr.GetSectorCount(1).GetValue();
    const std::uint64_t diskSectors = drive.GetReachedSectorCount();
    if (mbr.GetSectorCount(1).GetValue() == 0 ||
        !BlockSetsFit(blockSector, mirrorSector, 0, 0, diskSectors)) {
        m_strStatus = blockSector >= diskSectors ? "(5:4)" : "(5:5)";
        return kCardInvalid;
    }

    // Each copy (a block with its own sub-blocks) is read whole; a save stopped part way, or a
    // worn sector, leaves one of them to open the card with. The further sets are judged the same
    // way, with the sub-block count of the copy taken.
    const AreaBlockSets sets = ReadAreaBlockSets(drive, blockSector, mirrorSector, diskSectors);
    const BlockCopy& head = sets.head;
    const BlockCopy& tail = sets.tail;
    BlockCopyChoice choice = sets.choice;
    BYTE result = kNoPassword;
    if (!choice.usable) {
        m_bReadFailed = !head.read || !tail.read;
        m_strStatus = !head.read ? "(5:4)" : !tail.read ? "(5:5)" : "(5:6)";
        result = kCardInvalid;
    } else if (choice.primary == CopyFault::kNone && choice.mirror == CopyFault::kNone) {
        // Both copies agree: a password set in either is asked for, and codes that differ make
        // no valid card.
        m_nStoredCode = static_cast<WORD>(head.block.GetValue(FormatField::passwordCode));
        m_nMirrorCode = static_cast<WORD>(tail.block.GetValue(FormatField::passwordCode));
        const bool protectedCard = head.block.GetValue(FormatField::passwordFlag) != 0 ||
                                   tail.block.GetValue(FormatField::passwordFlag) != 0;
        result = m_nStoredCode != m_nMirrorCode ? kCardInvalid : protectedCard ? kPasswordSet : kNoPassword;
    } else {
        // One copy alone: its password is the card's.
        const CFormatBlock& taken = sets.Taken().block;
        m_nStoredCode = static_cast<WORD>(taken.GetValue(FormatField::passwordCode));
        m_nMirrorCode = m_nStoredCode;
        result = taken.GetValue(FormatField::passwordFlag) != 0 ? kPasswordSet : kNoPassword;
    }
    for (std::size_t c = 0; c < sets.furtherChoices.size(); ++c) {
        choice.Add(sets.furtherChoices[c]);
        if (!sets.furtherChoices[c].usable) {
            m_bReadFailed = m_bReadFailed || !sets.furtherHeads[c].read || !sets.furtherTails[c].read;
            m_strStatus.Format("(5:7,%d)", static_cast<int>(c));
            result = kCardInvalid;
        }
    }
    if (result != kCardInvalid) {
        // A card whose format did not finish but whose settings still read may hold recordings,
        // which the format it is sent to erases; a damaged copy is told beside that advice.
        m_strNotice = DamagedCopyText(choice.primary, choice.mirror);
        if (m_bUnfinishedFormat) {
            CString advice = CString::FromUtf8(kCardFormatUnfinishedText) + CString::FromUtf8("\n\n") +
                             CString::FromUtf8(kCardFormatErasesRecordingsText);
            if (!m_strNotice.IsEmpty()) {
                advice += CString::FromUtf8("\n\n") + m_strNotice;
            }
            m_strNotice = advice;
        }
    }
    drive.Close();
    return result;
}

BYTE CPasswdDLG::ReadSetIniPassword(const CString& path) {
    const std::optional<std::string> file = ResolvePathNoCase(ToNativePath(path.ToUtf8()), "config/set.ini");
    CTextReader reader;
    if (!file || !reader.Open(*file)) {
        return kNoSetIni;
    }
    WORD value = 0;
    std::string line;
    while (reader.ReadLine(line)) {
        // Only the first characters of an over-long line count.
        if (line.size() > kMaxSetIniLine) {
            line.resize(kMaxSetIniLine);
        }
        if (line.size() >= 8 && line.compare(0, 8, "PASSWORD") == 0) {
            value = static_cast<WORD>(line.size() > 9 ? LeadingNumber(line, 9) : 0);
        }
    }
    if (value == 0) {
        return kNoPassword;
    }
    m_nStoredCode = value;
    return kPasswordSet;
}

CString CPasswdDLG::InvalidCardText() const {
    // A card whose format stopped part way is told so: another format finishes it.
    if (m_bUnfinishedFormat && !m_bReadFailed) {
        return CString::FromUtf8(kCardFormatUnfinishedText);
    }
    // A worn card is told as such: its sectors could not be read, which says nothing of whether it
    // is a recorder's card.
    const char* text = m_bNoReadRights ? "SDカードを読み取る権限がありません。"
                       : m_bReadFailed ? "SDカードの読み込みに失敗しました。"
                                       : "有効なSDカードではありません。";
    return CString::FromUtf8(text) + m_strStatus;
}

bool CPasswdDLG::CheckPassword() const {
    const std::string typed = m_strPassword.str();
    const WORD number = static_cast<WORD>(LeadingNumber(typed));
    if (number >= 1000 && number <= 9999 && typed.size() != 4) {
        return false;
    }
    return EncodeCardPassword(number) == m_nStoredCode;
}
