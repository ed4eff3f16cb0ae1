#include "settings/passwd_dlg.h"

#include "app/progress/end_dialog_on_abort.h"
#include "cardformat/card_password.h"
#include "cardformat/format_block.h"
#include "cardformat/format_sub_block.h"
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
    if (!drive.Open(path)) {
        const SysStatus why = drive.GetLastError().status;
        m_bNoReadRights = why == SysStatus::AccessDenied || why == SysStatus::DeviceAccessDenied;
        m_strStatus = "(5:1)";
        return kCardInvalid;
    }
    if (!ReadSector(drive, 0, sector.data()) || !mbr.Parse(sector)) {
        m_strStatus = "(5:1)";
        return kCardInvalid;
    }
    const DWORD partitions = mbr.GetUsedPartitionCount();
    if (partitions < 2) {
        m_strStatus = "(5:2)";
        return kCardInvalid;
    }
    for (DWORD p = 0; p < partitions; ++p) {
        CBootSector boot;
        if (!ReadSector(drive, mbr.GetStartSector(static_cast<int>(p)).GetValue(), sector.data()) ||
            !boot.Parse(sector)) {
            m_strStatus = "(5:3)";
            return kCardInvalid;
        }
    }
    // The format block starts the recorder's partition (the second one) and its mirror ends it. The
    // formatter puts that partition at sector 931770; the check follows the partition table,
    // as the card loader does, so that both judge the same card alike.
    const std::int64_t blockSector = mbr.GetStartSector(1).GetValue();
    const std::int64_t mirrorSector = blockSector - 1 + mbr.GetSectorCount(1).GetValue();
    // Sectors computed from the card's counts may fall before the card's start: such a sector
    // cannot be read.
    auto read = [&](std::int64_t number, BYTE* buffer) {
        return number >= 0 && ReadSector(drive, static_cast<std::uint64_t>(number), buffer);
    };

    CFormatBlock primary;
    if (!read(blockSector, sector.data())) {
        m_strStatus = "(5:4)";
        return kCardInvalid;
    }
    const std::array<BYTE, kSector> primarySector = sector;
    primary.Parse(sector);
    m_nStoredCode = static_cast<WORD>(primary.GetValue(FormatField::passwordCode));
    const int subBlocks = static_cast<int>(primary.GetValue(FormatField::subBlockCount));
    const int copies = static_cast<int>(primary.GetValue(FormatField::extraSetCount));
    const WORD storedChecksum = static_cast<WORD>(primary.GetValue(FormatField::checksum));
    WORD total = primary.GetByteSum();

    // A card image cut short inside the mirror's sector keeps the bytes it still holds.
    CFormatBlock mirror;
    if (mirrorSector < 0 || mirrorSector >= CPhysicalDrive::kNoSector ||
        !ReadMirrorSector(drive, static_cast<DWORD>(mirrorSector), primarySector, sector)) {
        m_strStatus = "(5:5)";
        return kCardInvalid;
    }
    mirror.Parse(sector);
    m_nMirrorCode = static_cast<WORD>(mirror.GetValue(FormatField::passwordCode));
    total = static_cast<WORD>(total + mirror.GetByteSum());

    // Adds the byte sum of a sub-block sector; false when it cannot be read.
    auto addSubBlock = [&](std::int64_t number, WORD& sum) {
        CFormatSubBlock subBlock;
        if (!read(number, sector.data())) {
            return false;
        }
        subBlock.Parse(sector);
        sum = static_cast<WORD>(sum + subBlock.GetByteSum());
        return true;
    };
    bool primarySetRead = true;
    for (int i = 1; i <= subBlocks; ++i) {
        primarySetRead &= addSubBlock(blockSector + i, total);
        primarySetRead &= addSubBlock(mirrorSector - i, total);
    }

    const bool protectedCard =
        primary.GetValue(FormatField::passwordFlag) != 0 || mirror.GetValue(FormatField::passwordFlag) != 0;
    BYTE result = protectedCard ? kPasswordSet : kNoPassword;
    if (!primarySetRead || total != storedChecksum) {
        m_strStatus = "(5:6)";
        result = kCardInvalid;
    }
    if (m_nStoredCode != m_nMirrorCode) {
        result = kCardInvalid;
    }
    const std::int64_t setSectors = subBlocks + 1;
    for (int c = 1; c <= copies; ++c) {
        const std::int64_t head = blockSector + c * setSectors;
        const std::int64_t tail = mirrorSector - c * setSectors;
        CFormatBlock copy;
        WORD copyTotal = 0;
        bool copyRead = read(head, sector.data());
        if (copyRead) {
            copy.Parse(sector);
            copyTotal = copy.GetByteSum();
        }
        // The mirror is parsed into the same image: its stored checksum is the one compared.
        if (read(tail, sector.data())) {
            copy.Parse(sector);
            copyTotal = static_cast<WORD>(copyTotal + copy.GetByteSum());
        } else {
            copyRead = false;
        }
        for (int j = 1; j <= subBlocks; ++j) {
            copyRead &= addSubBlock(head + j, copyTotal);
            copyRead &= addSubBlock(tail - j, copyTotal);
        }
        if (!copyRead || copyTotal != static_cast<WORD>(copy.GetValue(FormatField::checksum))) {
            m_strStatus.Format("(5:7,%d)", c - 1);
            result = kCardInvalid;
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
    const char* text =
        m_bNoReadRights ? "SDカードを読み取る権限がありません。" : "有効なSDカードではありません。";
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
