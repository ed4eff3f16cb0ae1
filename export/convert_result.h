// Result codes of the conversion and export workers, as the job runner reports them, and the code
// of a failed file call.
#pragma once

#include "platform/core/job_codes.h"
#include "platform/core/status.h"
#include "platform/core/types.h"

// A run that could not read the source (a failing card) and has nothing to show for it. The
// workers' own code: the job codes stop at 8.
constexpr BYTE kResultSourceUnread = 9;

// Write protection 7, a full disk 6, any other failure (a file in use among them) 8.
inline BYTE ConvertResultOf(const SysError& error) {
    switch (error.status) {
    case SysStatus::Ok:
        return kResultDone;
    case SysStatus::WriteProtected:
        return kResultWriteProtected;
    case SysStatus::DiskFull:
        return kResultDiskFull;
    default:
        return kResultFileFailed;
    }
}

// The message a conversion shows for a failed file call's result (UTF-8): write protection, a full
// disk, the source that could not be read, and any other failure (a file in use among them).
inline const char* ConvertFailureMessage(BYTE result) {
    switch (result) {
    case kResultWriteProtected:
        return "SDカードが書き込み禁止状態です。\nライトプロテクトスイッチをOFFにしてください。";
    case kResultDiskFull:
        return "保存先の空き容量が不足しています。";
    case kResultSourceUnread:
        return StatusText(SysStatus::Other);
    default:
        return "変換に失敗しました。";
    }
}
