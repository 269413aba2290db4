// SPDX-License-Identifier: MIT
// Helpers of the shell tests: environment variables set for one test, and waiting on the event
// loop for something to happen.
#pragma once

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "tests/platform/scratch.h"

namespace qmtest {

// Runs the event loop until `done` answers true (true) or `ms` have passed (false).
inline bool waitFor(const std::function<bool()>& done, int ms = 10000)
{
    if (done())
        return true;
    const QDeadlineTimer deadline(ms);
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(2);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start();
    loop.exec();
    return done();
}

} // namespace qmtest
