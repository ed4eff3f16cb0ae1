// Result codes of the conversion and export workers, as the job runner reports them, and the code
// of a failed file call.
#pragma once

#include "platform/core/status.h"
#include "platform/core/types.h"

constexpr BYTE kConvertFailed = 0;
constexpr BYTE kConvertDone = 1;
constexpr BYTE kConvertCancelled = 2;
constexpr BYTE kConvertAborted = 4;
constexpr BYTE kConvertDiskFull = 6;
constexpr BYTE kConvertWriteProtected = 7;
constexpr BYTE kConvertFileFailed = 8;

// Write protection 7, a full disk 6, any other failure (a file in use among them) 8.
inline BYTE ConvertResultOf(const SysError& error) {
    switch (error.status) {
    case SysStatus::Ok:
        return kConvertDone;
    case SysStatus::WriteProtected:
        return kConvertWriteProtected;
    case SysStatus::DiskFull:
        return kConvertDiskFull;
    default:
        return kConvertFileFailed;
    }
}
