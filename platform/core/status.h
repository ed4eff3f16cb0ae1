// The program's status codes for failed file and drive calls: one mapping from errno, the result
// bytes of raw sector writes, and a short text for each code to put in error messages.
#pragma once

#include "platform/core/types.h"

#include <cstdint>
#include <string>

// What a failed system call means to the program. Ok is the only success.
enum class SysStatus : std::uint8_t {
    Ok,
    WriteProtected,     // EROFS, a read-only block device, an image file without write bits
    DiskFull,           // ENOSPC, EDQUOT
    Busy,               // EBUSY, ETXTBSY: mounted or held exclusively elsewhere
    Exists,             // EEXIST
    SourceLost,         // ENOTCONN, EHOSTDOWN, ESTALE, or EIO on a network file system
    NotFound,           // ENOENT, ENOTDIR
    AccessDenied,       // EACCES, EPERM on files and folders
    DeviceAccessDenied, // EACCES, EPERM on a block device: needs root or the disk group
    NoMedium,           // ENOMEDIUM, ENXIO, ENODEV: no card in the reader, or the reader went away
    EndOfMedium,        // a sector or byte range past the end of the drive or image
    FileTooLarge,       // EFBIG: larger than the file system allows (4 GiB on FAT32)
    NotADrive,          // neither an image file nor a block device
    Other,
};

// Where the failed call worked; it decides the meaning of a few errno values.
enum class ErrnoOrigin : std::uint8_t {
    LocalFile,   // a file or folder on a local file system
    NetworkFile, // a file or folder on a network file system (EIO means the share went away)
    BlockDevice, // a raw block device (EACCES means missing device permissions)
};

// A failure as the layer reports it: the program's code and the errno it came from (0 when the
// layer itself found the fault, for example a read past the end of a drive).
struct SysError {
    SysStatus status = SysStatus::Ok;
    int error = 0;

    bool ok() const { return status == SysStatus::Ok; }
};

// Maps an errno value captured right after a failed call. 0 maps to Ok.
SysStatus StatusFromErrno(int error, ErrnoOrigin origin = ErrnoOrigin::LocalFile);

// The failure of the call that just failed: captures errno at once. Call it only after a call
// that reported failure, never after one that succeeded.
SysError LastSysError(ErrnoOrigin origin = ErrnoOrigin::LocalFile);

// A failure the layer detected itself, without a system error.
inline SysError MakeSysError(SysStatus status) {
    return SysError{status, 0};
}

// Hands a failure to a caller that passed somewhere to put it; callers that pass nullptr do not
// want the details.
inline void AssignError(SysError* error, const SysError& value) {
    if (error != nullptr) {
        *error = value;
    }
}

// Short UTF-8 text for a code, in the language of the program's messages.
const char* StatusText(SysStatus status);

// The code's text followed by the symbolic errno name, "... (EIO)", when there is one.
std::string DescribeError(const SysError& error);

// Results of raw sector writes, as every caller of the raw drive tests them.
constexpr BYTE RAW_WRITE_DONE = 0;
constexpr BYTE RAW_WRITE_PROTECTED = 2;
constexpr BYTE RAW_WRITE_FAILED = 255;

// The raw write result of a status: Ok is done, write protection 2, anything else 255.
BYTE RawWriteResult(SysStatus status);
