/*
 * Pins down how system errors become the program's own status codes, write results and messages.
 * An errno is first translated together with the kind of place the call worked on, and the
 * resulting status then determines the numeric result of a raw write and the text shown for it.
 * The tests call these functions directly with fixed inputs; the exception is one real failing
 * open, used to fill errno.
 */
#include "platform/core/status.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <unistd.h>

namespace {

struct ErrnoCase {
    int error;
    ErrnoOrigin origin;
    SysStatus expected;
};

TEST(StatusFromErrno, MapsEachErrnoByWhereTheCallWorked) {
    // The origin matters where one errno has several meanings: EIO is a lost source on a network
    // file but Other on a local file or block device, and EACCES on a block device has a status of
    // its own.
    const ErrnoCase cases[] = {
        {0, ErrnoOrigin::LocalFile, SysStatus::Ok},
        {EROFS, ErrnoOrigin::LocalFile, SysStatus::WriteProtected},
        {EROFS, ErrnoOrigin::BlockDevice, SysStatus::WriteProtected},
        {ENOSPC, ErrnoOrigin::LocalFile, SysStatus::DiskFull},
        {EDQUOT, ErrnoOrigin::NetworkFile, SysStatus::DiskFull},
        {EBUSY, ErrnoOrigin::BlockDevice, SysStatus::Busy},
        {EEXIST, ErrnoOrigin::LocalFile, SysStatus::Exists},
        {ENOTCONN, ErrnoOrigin::LocalFile, SysStatus::SourceLost},
        {EHOSTDOWN, ErrnoOrigin::NetworkFile, SysStatus::SourceLost},
        {ESTALE, ErrnoOrigin::LocalFile, SysStatus::SourceLost},
        {EIO, ErrnoOrigin::NetworkFile, SysStatus::SourceLost},
        {EIO, ErrnoOrigin::LocalFile, SysStatus::Other},
        {EIO, ErrnoOrigin::BlockDevice, SysStatus::Other},
        {EACCES, ErrnoOrigin::LocalFile, SysStatus::AccessDenied},
        {EPERM, ErrnoOrigin::NetworkFile, SysStatus::AccessDenied},
        {EACCES, ErrnoOrigin::BlockDevice, SysStatus::DeviceAccessDenied},
        {EPERM, ErrnoOrigin::BlockDevice, SysStatus::DeviceAccessDenied},
        {ENOENT, ErrnoOrigin::LocalFile, SysStatus::NotFound},
        {ENOMEDIUM, ErrnoOrigin::BlockDevice, SysStatus::NoMedium},
        {ENODEV, ErrnoOrigin::BlockDevice, SysStatus::NoMedium},
        {EFBIG, ErrnoOrigin::LocalFile, SysStatus::FileTooLarge},
        {EINVAL, ErrnoOrigin::LocalFile, SysStatus::Other},
    };
    for (const ErrnoCase& c : cases) {
        // The errno and origin are printed because the loop would otherwise not show which row
        // failed.
        EXPECT_EQ(StatusFromErrno(c.error, c.origin), c.expected)
            << "errno " << c.error << " origin " << static_cast<int>(c.origin);
    }
}

TEST(LastSysError, CapturesTheFailedCallsErrnoAndIsNeverOk) {
    ASSERT_LT(open("/nonexistent-folder-of-corvane/x", O_RDONLY), 0);
    // Must directly follow the failed call, since later library calls may overwrite errno.
    const SysError missing = LastSysError();
    EXPECT_EQ(missing.status, SysStatus::NotFound);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_FALSE(missing.ok());

    // A failure whose call left errno at 0 must still read as a failure.
    errno = 0;
    const SysError unknown = LastSysError();
    EXPECT_EQ(unknown.status, SysStatus::Other);
    EXPECT_FALSE(unknown.ok());
}

TEST(RawWriteResult, IsZeroTwoOr255) {
    EXPECT_EQ(RawWriteResult(SysStatus::Ok), 0);
    EXPECT_EQ(RawWriteResult(SysStatus::WriteProtected), 2);
    // Failures other than write protection share 255, even those with a distinct status such as
    // DiskFull or Busy.
    for (const SysStatus status : {SysStatus::DiskFull, SysStatus::Busy, SysStatus::DeviceAccessDenied,
                                   SysStatus::EndOfMedium, SysStatus::NoMedium, SysStatus::Other}) {
        EXPECT_EQ(RawWriteResult(status), 255) << static_cast<int>(status);
    }
}

TEST(StatusText, EveryCodeHasItsOwnTextAndDeviceAccessNamesTheRemedy) {
    std::set<std::string> texts;
    // Walks the numeric range from Ok to Other, so it relies on the codes being consecutive with
    // Ok first and Other last. A status placed after Other would escape the check.
    for (int code = static_cast<int>(SysStatus::Ok); code <= static_cast<int>(SysStatus::Other); ++code) {
        const std::string text = StatusText(static_cast<SysStatus>(code));
        EXPECT_FALSE(text.empty()) << code;
        // insert reports false in second when the text is already in the set, which means that two
        // codes share it.
        EXPECT_TRUE(texts.insert(text).second) << "shared text for code " << code;
    }
    const std::string device = StatusText(SysStatus::DeviceAccessDenied);
    EXPECT_NE(device.find("root"), std::string::npos);
    EXPECT_NE(device.find("disk"), std::string::npos);
}

TEST(DescribeError, AddsTheSymbolicErrnoName) {
    const std::string text = DescribeError(SysError{SysStatus::DeviceAccessDenied, EACCES});
    // rfind with position 0 can match only at the start, so this tests that the message begins
    // with the status text.
    EXPECT_EQ(text.rfind(StatusText(SysStatus::DeviceAccessDenied), 0), 0u);
    EXPECT_NE(text.find("(EACCES)"), std::string::npos);
    // An error made from a status alone has no errno to name, so the text stays without a suffix.
    EXPECT_EQ(DescribeError(MakeSysError(SysStatus::EndOfMedium)), StatusText(SysStatus::EndOfMedium));
}

} // namespace
