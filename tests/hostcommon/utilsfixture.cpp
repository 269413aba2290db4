// SPDX-License-Identifier: MIT
#include "tests/hostcommon/utilsfixture.h"

#include <QApplication>
#include <QFile>

#include "platform/appfw/resources.h"

namespace qmtest {

namespace {

// Prepares what the whole test program shares and implements the helpers of UtilsTest. The
// environment registers itself during static initialisation, and the framework then runs SetUp
// before the first test and TearDown after the last. SetUp provides the application object and the
// message texts that the tests compare with.
class UtilsEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // QApplication keeps referring to argc and argv for as long as it lives, so they are
        // static and not locals of this method.
        static int argc = 1;
        static char name[] = "hostcommon_utils_test";
        static char* argv[] = {name, nullptr};
        // Only one application object may exist. If there is one already, m_app stays null and
        // TearDown deletes nothing.
        if (!QApplication::instance())
            m_app = new QApplication(argc, argv);
        plat::appfw::ResourceTable& res = plat::appfw::programResources();
        res.addString(120, "The path is too long.");
        res.addString(121, "%1 is an invalid path.");
        res.addString(122, "%1 exists and is not a directory.");
        res.addString(129, "Unknown error (%d).");
        res.addString(136, "%1!d!.%2!d!.%3!d!.%4!d!");
        res.addString(137, "Can't find the required %1.  Try re-installing Quillmap Studio.");
        res.addString(138, "%1 version %2 is too old. Version %3.%4.%5.%6 or later is required. "
                           "Try re-installing Quillmap Studio.");
        res.addString(kIdsViewerFormat, "%1!d!.%2!d!.%3!d!.%4!d!");
        res.addString(kIdsViewerMissing,
                      "Can't find the required %1.  Try re-installing Quillmap Viewer.");
        res.addString(kIdsViewerTooOld, "%1 is version %2; Quillmap Viewer needs %3.%4.%5.%6.");
        res.addString(kIdsHtmlSuffix, ".html");
        res.addString(kIdsOpenTitle, "Choose a Palette");
        res.addString(kIdsOpenFilter, "Palettes\t*.pal;*.txt\tAll Files\t*.*\t\t");
        res.addString(kIdsCannotView, "Cannot view the log file.");
    }
    void TearDown() override
    {
        delete m_app;
        m_app = nullptr;
    }

private:
    QApplication* m_app = nullptr;
};

// The framework takes ownership of the environment and deletes it. The variable exists only so
// that its initialiser runs before main.
[[maybe_unused]] testing::Environment* const g_env =
    testing::AddGlobalTestEnvironment(new UtilsEnvironment);

} // namespace

QString UtilsTest::scratchPath(const QString& rest) const
{
    const QString root = QFile::decodeName(QByteArray::fromStdString(scratch.path().native()));
    // An empty argument gives the folder itself without a trailing slash.
    return rest.isEmpty() ? root : root + u'/' + rest;
}

QStringList UtilsTest::boxTexts() const
{
    QStringList texts;
    for (const auto& box : presenter.boxes)
        texts.append(box.text);
    return texts;
}

} // namespace qmtest
