// SPDX-License-Identifier: MIT
#include "hostcommon/versionutils.h"

#include <gtest/gtest.h>

#include <QFile>

#include "tests/hostcommon/utilsfixture.h"

namespace {

using qmtest::UtilsTest;

const QString kControl = QStringLiteral(QM_BINARY_DIR "/modules/libarbrix.so");

// The record is marked as present, but no file stands behind it and its file name stays empty.
// That is enough for comparing and formatting.
qm::ModuleVersion versionOf(qm::Version file, qm::Version product)
{
    qm::ModuleVersion v;
    v.hasBlock = true;
    v.block.fileVersion = file;
    v.block.productVersion = product;
    return v;
}

TEST(CompareFileVersion, Table)
{
    // The product version is above all the minimums in the table, so a comparison that used it by
    // mistake would fail several rows.
    const qm::ModuleVersion v = versionOf({2, 1, 0, 35}, {9, 9, 9, 9});
    struct Row {
        qm::Version minimum;
        int order;
    } rows[] = {
        {{2, 1, 0, 35}, 0},
        {{2, 0, 9, 99}, 1},
        {{2, 1, 1, 0}, -1},
        {{2, 1, 0, 36}, -1},
        {{1, 65535, 65535, 65535}, 1},
        {{3, 0, 0, 0}, -1},
        {{0, 0, 0, 0}, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(qm::CompareFileVersion(v, row.minimum), row.order)
            << row.minimum[0] << "." << row.minimum[1] << "." << row.minimum[2] << "."
            << row.minimum[3];
}

TEST(VersionFormat, FileAndProduct)
{
    // 65535 is the largest 16-bit value and must be printed as such, not as a negative number.
    const qm::ModuleVersion v = versionOf({2, 1, 0, 35}, {2, 1, 65535, 0});
    EXPECT_EQ(qm::FormatFileVersion(v), u"2.1.0.35");
    EXPECT_EQ(qm::FormatProductVersion(v), u"2.1.65535.0");
    // A caller may name its own format string. This one has the same text as the default, so the
    // result is the same.
    EXPECT_EQ(qm::FormatProductVersion(v, qmtest::kIdsViewerFormat), u"2.1.65535.0");
}

TEST(ModuleVersion, TheControlModulesRecord)
{
    qm::ModuleVersion v = qm::GetModuleVersion(kControl);
    ASSERT_TRUE(v.hasBlock);
    EXPECT_EQ(v.fileName, kControl);
    EXPECT_EQ(qm::FormatFileVersion(v), u"2.1.0.35");
    QString text;
    EXPECT_TRUE(qm::GetModuleVersionString(v, "LegalCopyright", text));
    EXPECT_EQ(text, u"Copyright (C) Corvane");
    // A name that the record lacks gives false and leaves the text from the previous call in
    // place.
    EXPECT_FALSE(qm::GetModuleVersionString(v, "Comments", text));
    EXPECT_EQ(text, u"Copyright (C) Corvane");

    qm::FreeModuleVersion(v);
    // After the release the variable can still be passed on, but it behaves like a module without
    // a record: no strings, and zeros for the version.
    EXPECT_FALSE(qm::GetModuleVersionString(v, "LegalCopyright", text));
    EXPECT_EQ(qm::FormatFileVersion(v), u"0.0.0.0");
}

TEST(ModuleVersion, AProgramWithoutARecordIsZero)
{
    // This test program carries no record.
    const qm::ModuleVersion self = qm::GetModuleVersion();
    EXPECT_FALSE(self.hasBlock);
    EXPECT_TRUE(self.fileName.endsWith(u"/hostcommon_utils_test")) << self.fileName.toStdString();
    EXPECT_EQ(qm::FormatFileVersion(self), u"0.0.0.0");
    EXPECT_EQ(qm::FormatProductVersion(self), u"0.0.0.0");
    EXPECT_EQ(qm::CompareFileVersion(self, {0, 0, 0, 0}), 0);
}

TEST_F(UtilsTest, ComponentVersionText)
{
    QString text = QStringLiteral("unchanged");
    qm::GetComponentVersionText(scratchPath(QStringLiteral("missing.so")), text);
    EXPECT_EQ(text, u"unchanged");
    const QString notLibrary = scratchPath(QStringLiteral("notes.so"));
    // The file exists but cannot be read as a library. This is treated like a missing file, and
    // the text stays unchanged.
    qmtest::ScratchDir::write(notLibrary.toStdString(), "not a library");
    qm::GetComponentVersionText(notLibrary, text);
    EXPECT_EQ(text, u"unchanged");
    qm::GetComponentVersionText(kControl, text);
    EXPECT_EQ(text, u"2.1.0.35");
    // This path leads to the running test program. It is a readable module without a record, so
    // the text is replaced by zeros and not left alone.
    qm::GetComponentVersionText(QFile::decodeName("/proc/self/exe"), text);
    EXPECT_EQ(text, u"0.0.0.0");
}

TEST_F(UtilsTest, CheckComponentVersion)
{
    const QString self = qm::GetModuleVersion().fileName;
    const QString missing = scratchPath(QStringLiteral("libmissing.so"));
    const QString notLibrary = scratchPath(QStringLiteral("notes.so"));
    qmtest::ScratchDir::write(notLibrary.toStdString(), "not a library");
    // These ids replace the default texts, so a second program can show its own name in the
    // messages. Rows with {} use the defaults.
    const qm::ComponentVersionMessages viewer{qmtest::kIdsViewerFormat, qmtest::kIdsViewerMissing,
                                              qmtest::kIdsViewerTooOld};
    struct Row {
        QString library;
        qm::Version minimum;
        qm::ComponentVersionMessages messages;
        QString box; // empty: passes without a box
    } rows[] = {
        {kControl, {2, 1, 0, 35}, {}, {}},
        {kControl, {2, 0, 9, 99}, {}, {}},
        {kControl,
         {2, 1, 1, 0},
         {},
         kControl + QStringLiteral(" version 2.1.0.35 is too old. Version 2.1.1.0 or later is "
                                   "required. Try re-installing Quillmap Studio.")},
        {kControl,
         {2, 1, 1, 44},
         viewer,
         kControl + QStringLiteral(" is version 2.1.0.35; Quillmap Viewer needs 2.1.1.44.")},
        {self, {0, 0, 0, 0}, {}, {}},
        {self,
         {0, 0, 0, 1},
         {},
         self + QStringLiteral(" version 0.0.0.0 is too old. Version 0.0.0.1 or later is "
                               "required. Try re-installing Quillmap Studio.")},
        {missing,
         {0, 0, 0, 0},
         {},
         QStringLiteral("Can't find the required ") + missing +
             QStringLiteral(".  Try re-installing Quillmap Studio.")},
        {notLibrary,
         {0, 0, 0, 0},
         viewer,
         QStringLiteral("Can't find the required ") + notLibrary +
             QStringLiteral(".  Try re-installing Quillmap Viewer.")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library.toStdString());
        // Boxes from the previous row must go, because the whole list is compared below.
        presenter.boxes.clear();
        // Success is expected exactly when the row names no box, so a failure without a message
        // would be caught as well.
        EXPECT_EQ(qm::CheckComponentVersion(row.library, row.minimum, row.messages),
                  row.box.isEmpty());
        // Comparing whole lists also rules out a second box for the same failure.
        EXPECT_EQ(boxTexts(), row.box.isEmpty() ? QStringList() : QStringList{row.box});
    }
}

} // namespace
