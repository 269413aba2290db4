// SPDX-License-Identifier: MIT
#include "platform/shell/systemerrors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/systemerror.h"

namespace {

using plat::shell::systemErrorText;

// These numbers are not errno values: 3 gives "Not a directory" here, while ENOTDIR is 20 on
// Linux.
TEST(SystemErrors, TextsOfThePlatformNumbers)
{
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {2, "No such file or directory"},
        {3, "Not a directory"},
        {4, "Too many open files"},
        {5, "Permission denied"},
        {19, "Read-only file system"},
        {31, "Input/output error"},
        {80, "File exists"},
        {112, "No space left on device"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(systemErrorText(c.code), QString::fromUtf8(c.text)) << c.code;
    // A number without a text gives a result that tests false, not a made-up text.
    for (std::uint32_t code : {0u, 1u, 6u, 32u, 87u, 0x80040000u})
        EXPECT_FALSE(systemErrorText(code)) << code;
}

// Every number a file failure can be reported with has a text.
TEST(SystemErrors, EveryReportedNumberHasAText)
{
    // Zero, meaning no errno at all, is included: since code 0 has no text, systemErrorCode() must
    // turn it into some other number.
    for (int err : {ENOENT, ENOTDIR, EMFILE, EACCES, EPERM, EROFS, EEXIST, ENOSPC, EDQUOT, EIO,
                    EISDIR, EINVAL, EFBIG, 0})
        EXPECT_TRUE(systemErrorText(plat::fs::systemErrorCode(err))) << err;
}

} // namespace
