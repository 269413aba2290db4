// SPDX-License-Identifier: MIT
#include "hostcommon/logfile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include <QFile>

#include "platform/appfw/exceptions.h"
#include "tests/hostcommon/utilsfixture.h"

namespace {

using namespace std::chrono_literals;
using qmtest::UtilsTest;

// An opener that fails with the errors given, then opens the file for real.
struct ScriptedOpen {
    // The list is taken by value and moved in, so a braced list or a row's vector can be passed.
    // An empty list makes the very first call open the file for real.
    explicit ScriptedOpen(std::vector<int> errors)
        : failures(std::move(errors))
    {}

    std::vector<int> failures; // errno values, first first
    int calls = 0;
    std::vector<std::chrono::milliseconds> waits;

    // Both callbacks hold a pointer to this object, so it must stay in place and outlive the log
    // made here. The tests declare the script before the log, which destroys the log first.
    qm::CLogFile logFile()
    {
        return qm::CLogFile(
            [this](const QByteArray& path) {
                // The call is counted before its outcome is chosen. With {EBUSY, EBUSY}, calls 0
                // and 1 fail, call 2 opens the file, and calls ends at 3.
                const int call = calls++;
                if (call < int(failures.size()))
                    return -failures[std::size_t(call)];
                const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
                // A failure comes back as a negative errno value, the same form as the scripted
                // failures above, so one result carries either a descriptor or an error.
                return fd >= 0 ? fd : -errno;
            },
            [this](std::chrono::milliseconds wait) { waits.push_back(wait); });
    }
};

TEST_F(UtilsTest, LogFileWaitsForABusyFile)
{
    const QString path = scratchPath(QStringLiteral("import.log"));
    struct Row {
        std::vector<int> failures;
        int calls;
        // There is one wait fewer than there are attempts, because a wait only comes between two
        // attempts.
        std::size_t waits;
        bool open;
    } rows[] = {
        {{EBUSY, ETXTBSY, EBUSY}, 3, 2, false}, // gives up silently after the third attempt
        {{EBUSY, EBUSY}, 3, 2, true},
        {{ETXTBSY}, 2, 1, true},
        {{}, 1, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.failures.size());
        ScriptedOpen script(row.failures);
        qm::CLogFile log = script.logFile();
        EXPECT_NO_THROW(log.Open(path));
        EXPECT_EQ(script.calls, row.calls);
        // This checks both the number and the length of the waits: 2 means {1500ms, 1500ms}. The
        // callback only records them, so the test itself never sleeps.
        EXPECT_EQ(script.waits, std::vector<std::chrono::milliseconds>(row.waits, 1500ms));
        EXPECT_EQ(log.isOpen(), row.open);
        log.writeString(QStringLiteral("x")); // nothing when closed
    }
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(UtilsTest, LogFileThrowsOtherFailuresAtOnce)
{
    ScriptedOpen script({EACCES});
    qm::CLogFile log = script.logFile();
    try {
        log.Open(scratchPath(QStringLiteral("import.log")));
        // Without this line a call that returned normally would skip the checks in the handler and
        // go unnoticed.
        ADD_FAILURE() << "no exception";
    } catch (const plat::appfw::FileException& e) {
        EXPECT_EQ(e.systemCode(), 5u);
        EXPECT_EQ(e.errnoValue(), EACCES);
    }
    // One call and no wait show that EACCES is not retried, unlike EBUSY and ETXTBSY.
    EXPECT_EQ(script.calls, 1);
    EXPECT_TRUE(script.waits.empty());
    EXPECT_FALSE(log.isOpen());

    // The system's open: a missing folder.
    qm::CLogFile real;
    EXPECT_THROW(real.Open(scratchPath(QStringLiteral("missing/import.log"))),
                 plat::appfw::FileException);
}

TEST_F(UtilsTest, LogFileAppends)
{
    const QString path = scratchPath(QStringLiteral("import.log"));
    qmtest::ScratchDir::write(path.toStdString(), "first run\n");
    // Each run uses a new log object, so the second one must find the end of the file by itself
    // and cannot rely on a position kept from the first.
    for (int run = 0; run < 2; ++run) {
        qm::CLogFile log;
        log.Open(path);
        ASSERT_TRUE(log.isOpen());
        log.writeString(QStringLiteral("Started importing data from /d/\u00e4.txt\n"));
        // Closing before the file is read back keeps the check independent of when the text
        // reaches the file.
        log.close();
        EXPECT_FALSE(log.isOpen());
    }
    EXPECT_EQ(qmtest::ScratchDir::read(path.toStdString()),
              "first run\nStarted importing data from /d/\xC3\xA4.txt\n"
              "Started importing data from /d/\xC3\xA4.txt\n");

    // A missing file is made.
    const QString fresh = scratchPath(QStringLiteral("fresh.log"));
    qm::CLogFile log;
    log.Open(fresh);
    log.writeString(QStringLiteral("one\n"));
    log.close();
    EXPECT_EQ(qmtest::ScratchDir::read(fresh.toStdString()), "one\n");
}

} // namespace
