// The stages that take the card from the system around the formatter: the card is resolved to its
// whole disk, refused unless it is a removable disk or an image file, its mounted partitions are
// unmounted, and it is held exclusively (a busy card is retried every 200 ms, 200 times at most,
// waits that a cancel ends). Failures are shown as "実行エラー:" with the stage's code, the byte
// count 0 and the system error in hexadecimal.
#include "loading/card_formatter.h"
#include "loading/physical_drive.h"
#include "platform/core/app_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <linux/cdrom.h>
#include <linux/fs.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

const char* const kCardWriteProtectedText =
    "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
const char* const kCardCapacityText = "容量が非対応のカードです。";
const char* const kCardWriteFailedText =
    "SDカードへの書き込みに失敗しました。\nライトプロテクトスイッチ等を確認してください。";
const char* const kCardNeedsCompleteFormatText =
    "SDカードに記録領域が見つかりません。\n完全フォーマットを実行してください。";
const char* const kCardNotFormattableText =
    "選択されたドライブはSDカードではないため、フォーマットできません。";

namespace {

// Mount points that belong to the running system: a disk holding one of them is never formatted.
bool IsSystemMountPoint(const std::string& mountPoint) {
    static const char* const kSystem[] = {"/",     "/boot", "/usr", "/var", "/etc",
                                          "/home", "/opt",  "/srv", "/root"};
    for (const char* system : kSystem) {
        const std::string s = system;
        if (mountPoint == s || (s != "/" && mountPoint.rfind(s + "/", 0) == 0)) {
            return true;
        }
    }
    return false;
}

// Runs a program with arguments and waits for it; its exit code, or -1 when it could not run.
int RunProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

SysError DefaultUnmount(const MountEntry& mount) {
    if (umount2(mount.mount_point.c_str(), 0) == 0) {
        return {};
    }
    const SysError error = LastSysError();
    if ((error.error == EPERM || error.error == EACCES) && !mount.source.empty() &&
        RunProgram({"udisksctl", "unmount", "--no-user-interaction", "-b", mount.source}) == 0) {
        return {};
    }
    return error;
}

// Waits up to ms for a thread message; true when the wait ended because the job was cancelled or
// aborted.
bool WaitCancellable(DWORD ms) {
    WaitForThreadMessage(ms);
    return PollCancelMessage() != kPollContinue;
}

} // namespace

struct CCardFormatter::CardCheck {
    std::string diskPath;
    std::uint64_t sizeBytes = 0;
    bool device = false;
    std::vector<MountEntry> mounts; // mounts of the disk and its partitions
};

void CCardFormatter::ShowMessage(const CString& text) const {
    if (m_report != nullptr) {
        m_report->ShowMessage(text);
    }
}

void CCardFormatter::ShowText(const char* utf8) const {
    ShowMessage(CString::FromUtf8(utf8));
}

void CCardFormatter::ShowStageError(const char* code, const SysError& error) const {
    char text[64];
    std::snprintf(text, sizeof text, "実行エラー:(%s:0:%x)", code, static_cast<unsigned>(error.error));
    ShowText(text);
}

void CCardFormatter::ShowResult(BYTE result) const {
    if (result == kFormatWriteProtected) {
        ShowText(kCardWriteProtectedText);
    }
}

bool CCardFormatter::ResolveCard(const CString& drivePath, CardCheck& check) {
    CPhysicalDrive drive(m_roots);
    const CString disk = drive.ResolvePhysicalDrive(drivePath);
    if (disk.IsEmpty()) {
        return false;
    }
    check.diskPath = disk.ToUtf8();
    check.sizeBytes = drive.GetDiskSize();
    m_diskPath = check.diskPath;
    const CBlockDevices devices(m_roots);
    const auto info = devices.FromDevicePath(check.diskPath);
    check.device = info.has_value() || CRawDrive::IsBlockDevice(check.diskPath);
    if (!check.device) {
        return true; // an image file: it is the card itself
    }
    if (!info || !info->removable) {
        ShowText(kCardNotFormattableText);
        return false;
    }
    std::vector<MountEntry> mounts;
    if (!ReadMountTable(m_roots, mounts)) {
        ShowText(kCardNotFormattableText);
        return false;
    }
    for (const MountEntry& mount : mounts) {
        const auto owner = devices.FromDeviceNumber(mount.major, mount.minor);
        if (owner && owner->disk_name == info->name) {
            if (IsSystemMountPoint(mount.mount_point)) {
                ShowText(kCardNotFormattableText);
                return false;
            }
            check.mounts.push_back(mount);
        }
    }
    return true;
}

bool CCardFormatter::UnmountCard(const CardCheck& check, char stage) {
    // Deeper mount points first, so that nothing stays mounted below a mount that goes.
    std::vector<MountEntry> mounts = check.mounts;
    std::sort(mounts.begin(), mounts.end(), [](const MountEntry& a, const MountEntry& b) {
        return a.mount_point.size() > b.mount_point.size();
    });
    for (const MountEntry& mount : mounts) {
        const SysError error = m_unmounter ? m_unmounter(mount) : DefaultUnmount(mount);
        if (!error.ok()) {
            const std::string code = std::string(1, stage) + ".3";
            ShowStageError(code.c_str(), error);
            return false;
        }
    }
    return true;
}

bool CCardFormatter::HoldCard(const CardCheck& check, const char* stageCode) {
    // A volume held on the drive goes first: it may still write what a failed write left, and
    // only to the card it was opened on.
    m_heldVolume.reset();
    m_drive.Close();
    for (int attempt = 0;; ++attempt) {
        if (m_drive.OpenWritable(check.diskPath, true)) {
            return true;
        }
        const SysError error = m_drive.LastError();
        if (error.status == SysStatus::WriteProtected) {
            ShowText(kCardWriteProtectedText);
            return false;
        }
        if (error.status != SysStatus::Busy || attempt >= m_lockRetries) {
            ShowStageError(stageCode, error);
            return false;
        }
        if (WaitCancellable(m_lockWaitMs)) {
            m_cancelled = true;
            return false;
        }
    }
}

void CCardFormatter::ReleaseCard() {
    m_heldVolume.reset();
    if (m_drive.IsOpen() && m_drive.HasWriteAccess()) {
        m_drive.Flush();
        m_drive.RereadPartitionTable();
    }
    m_drive.Close();
}

bool CCardFormatter::OpenAndLockCard(const CString& drivePath) {
    m_cancelled = false;
    CardCheck check;
    if (!ResolveCard(drivePath, check)) {
        return false;
    }
    m_diskSectors = static_cast<DWORD>(std::min<std::uint64_t>(check.sizeBytes / 512, 0xFFFFFFFFu));
    return UnmountCard(check, '1') && HoldCard(check, "10.5");
}

bool CCardFormatter::RunFormatStage(const CString& drivePath, std::uint64_t requestedBytes, int stage) {
    m_cancelled = false;
    CardCheck check;
    if (!ResolveCard(drivePath, check)) {
        return false;
    }
    if (stage == 6 && check.sizeBytes < kRawCardMinBytes && requestedBytes < check.sizeBytes) {
        ShowText(kCardCapacityText);
        return false;
    }
    if (check.sizeBytes < requestedBytes) {
        return false;
    }
    const char stageDigit = static_cast<char>('0' + stage);
    const std::string lockCode = std::string(1, stageDigit) + ".4";
    if (!UnmountCard(check, stageDigit) || !HoldCard(check, lockCode.c_str())) {
        return false;
    }
    m_diskSectors = static_cast<DWORD>(std::min<std::uint64_t>(check.sizeBytes / 512, 0xFFFFFFFFu));
    m_requestedSectors = static_cast<DWORD>(std::min<std::uint64_t>(requestedBytes / 512, 0xFFFFFFFFu));
    BYTE result = kFormatDone;
    if (stage == 6) {
        m_sizes[0] = m_requestedSectors;
        m_sizes[1] = m_diskSectors - m_requestedSectors;
        result = WritePartitionTable(m_sizes, m_scratch);
    } else {
        m_workArea = &m_scratch;
        result = stage == 7 ? FormatFat() : FormatFatWholeDisk();
        if (result == kFormatDone) {
            m_workArea = nullptr;
        }
    }
    ShowResult(result);
    const bool flushed = result != kFormatDone || m_drive.Flush();
    if (result == kFormatDone && !flushed) {
        ShowText(kCardWriteFailedText);
    }
    m_drive.RereadPartitionTable();
    m_drive.Close();
    return result == kFormatDone && flushed;
}

bool CCardFormatter::PartitionCard(const CString& drivePath, std::uint64_t requestedBytes) {
    return RunFormatStage(drivePath, requestedBytes, 6);
}

bool CCardFormatter::FormatFirstPartition(const CString& drivePath, std::uint64_t requestedBytes) {
    return RunFormatStage(drivePath, requestedBytes, 7);
}

bool CCardFormatter::FormatWholeDisk(const CString& drivePath, std::uint64_t requestedBytes) {
    return RunFormatStage(drivePath, requestedBytes, 8);
}

bool CCardFormatter::EjectCard(const CString& drivePath) {
    CardCheck check;
    if (!ResolveCard(drivePath, check)) {
        return false;
    }
    if (!check.device) {
        return true;
    }
    const int fd = open(check.diskPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    fsync(fd);
    ioctl(fd, BLKRRPART);
    // Readers that can eject their medium do so; most SD readers cannot, and that is no fault.
    const bool ejected = ioctl(fd, CDROMEJECT) == 0;
    close(fd);
    return ejected;
}

int CCardFormatter::WaitForCardReturn(const CString& drivePath, std::span<const BYTE, 512> table) {
    m_cancelled = false;
    CardCheck check;
    if (!ResolveCard(drivePath, check)) {
        return 2;
    }
    if (!check.device) {
        return 1;
    }
    const std::string disk = check.diskPath;
    auto present = [&]() {
        CRawDrive probe;
        return probe.Open(disk) && probe.SizeBytes() > 0;
    };
    bool gone = false;
    while (true) {
        if (WaitCancellable(m_lockWaitMs)) {
            m_cancelled = true;
            return 2;
        }
        const bool here = present();
        if (m_probeObserver) {
            m_probeObserver(here);
        }
        if (!gone) {
            gone = !here;
            continue;
        }
        if (!here) {
            continue;
        }
        CRawDrive probe;
        BYTE sector[512];
        if (probe.Open(disk) && probe.ReadSector(0, sector) &&
            std::equal(table.begin() + 446, table.end(), sector + 446)) {
            return 1;
        }
        ShowText("フォーマットしたSDカードではありません。\nフォーマットしたSDカードを挿入してください。");
        gone = false;
    }
}
