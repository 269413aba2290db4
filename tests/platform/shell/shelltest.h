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

namespace qmtest {

// Sets an environment variable for its life and puts the old value back after.
class EnvVar {
public:
    EnvVar(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~EnvVar()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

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
