/*
 * Turns errno values into SysStatus codes, and those codes into message text or raw write bytes.
 * The errno of a failed call enters through LastSysError, which maps it with StatusFromErrno and
 * keeps the number beside the code. DescribeError can later join the code's text with the errno
 * name. Nothing is stored between calls, so the one order that matters is reading errno before
 * another call changes it.
 */
#include "platform/core/status.h"

#include <cerrno>
#include <cstring>

SysStatus StatusFromErrno(int error, ErrnoOrigin origin) {
    switch (error) {
    case 0:
        return SysStatus::Ok;
    case EROFS:
        return SysStatus::WriteProtected;
    case ENOSPC:
    case EDQUOT:
        return SysStatus::DiskFull;
    case EBUSY:
    case ETXTBSY:
        return SysStatus::Busy;
    case EEXIST:
        return SysStatus::Exists;
    case ENOTCONN:
    case EHOSTDOWN:
    case ESTALE:
        return SysStatus::SourceLost;
    case EIO:
        return origin == ErrnoOrigin::NetworkFile ? SysStatus::SourceLost : SysStatus::Other;
    case ENOENT:
    case ENOTDIR:
        return SysStatus::NotFound;
    // The origin picks the advice the user sees: EACCES from BlockDevice gives the text about root
    // and the disk group, from LocalFile the plain refusal.
    case EACCES:
    case EPERM:
        return origin == ErrnoOrigin::BlockDevice ? SysStatus::DeviceAccessDenied : SysStatus::AccessDenied;
    case ENOMEDIUM:
    case ENXIO:
    case ENODEV:
        return SysStatus::NoMedium;
    case EFBIG:
        return SysStatus::FileTooLarge;
    default:
        return SysStatus::Other;
    }
}

SysError LastSysError(ErrnoOrigin origin) {
    const int error = errno;
    // A failure without errno set is still a failure, never Ok.
    if (error == 0) {
        return MakeSysError(SysStatus::Other);
    }
    return SysError{StatusFromErrno(error, origin), error};
}

const char* StatusText(SysStatus status) {
    switch (status) {
    case SysStatus::Ok:
        return "正常に終了しました。";
    case SysStatus::WriteProtected:
        return "書き込みが禁止されています。";
    case SysStatus::DiskFull:
        return "ディスクの空き容量が不足しています。";
    case SysStatus::Busy:
        return "ドライブまたはファイルが使用中です。";
    case SysStatus::Exists:
        return "同じ名前のファイルまたはフォルダーが既にあります。";
    case SysStatus::SourceLost:
        return "読み込み元との接続が切断されました。";
    case SysStatus::NotFound:
        return "ファイルまたはフォルダーが見つかりません。";
    case SysStatus::AccessDenied:
        return "アクセスが拒否されました。";
    case SysStatus::DeviceAccessDenied:
        return "ドライブに直接アクセスする権限がありません。root 権限または disk "
               "グループのユーザーで実行してください。";
    case SysStatus::NoMedium:
        return "メディアが挿入されていません。";
    case SysStatus::EndOfMedium:
        return "ドライブの終わりを越えて読み書きしようとしました。";
    case SysStatus::FileTooLarge:
        return "ファイルがファイルシステムの上限を超える大きさです。";
    case SysStatus::NotADrive:
        return "ドライブまたはイメージファイルではありません。";
    // Other shares the final return with values outside the enumeration, so the result is never
    // null. Without a default label the compiler can warn about a new code that has no text.
    case SysStatus::Other:
        break;
    }
    return "入出力エラーが発生しました。";
}

std::string DescribeError(const SysError& error) {
    std::string text = StatusText(error.status);
    if (error.error != 0) {
        // A glibc extension that returns null for a number it does not know; the number is then
        // shown instead, so 9999 ends the text with "(9999)".
        const char* name = strerrorname_np(error.error);
        text += " (";
        text += name != nullptr ? name : std::to_string(error.error);
        text += ")";
    }
    return text;
}

BYTE RawWriteResult(SysStatus status) {
    switch (status) {
    case SysStatus::Ok:
        return RAW_WRITE_DONE;
    case SysStatus::WriteProtected:
        return RAW_WRITE_PROTECTED;
    default:
        return RAW_WRITE_FAILED;
    }
}
