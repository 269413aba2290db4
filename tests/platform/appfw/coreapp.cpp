// SPDX-License-Identifier: MIT
// One QApplication for the framework core's tests (offscreen platform).
#include <gtest/gtest.h>

#include <QApplication>

namespace {

// Creates the QApplication before the first test and deletes it after the last, and sets the
// display name that message box titles are checked against.
class QtWidgetsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // Static because QApplication keeps references to argc and argv.
        static int argc = 1;
        static char name[] = "platform_appfwcore_test";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
        QGuiApplication::setApplicationDisplayName(QStringLiteral("Core Test"));
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new QtWidgetsEnvironment);

} // namespace
