// SPDX-License-Identifier: MIT
#include <set>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include "platform/gdi/canvas.h"
#include "studio/panes/captionfont.h"
#include "studio/panes/fontcombo.h"

using namespace qm::panes;
using plat::gdi::FaceFont;
using plat::gdi::FakeFontSource;
using plat::gdi::FontFace;
using plat::gdi::kFontKindRaster;
using plat::gdi::kFontKindTrueType;

namespace {

// Checks the face and size combos against a scripted font source, and the choice of caption face.
// Most tests hand a QComboBox and the fake source to FontNameCombo or FontSizeCombo, call Fill,
// then read the result back through the combo itself. Fill's first argument is a device context,
// and whether it is 0 or a canvas decides which bitmap faces are listed. One test leaves the fake
// out and compares the list with what fc-list prints. itemsOf flattens a combo into its texts, so
// content and order are compared at once.
QStringList itemsOf(const QComboBox& combo)
{
    QStringList out;
    for (int i = 0; i < combo.count(); ++i)
        out << combo.itemText(i);
    return out;
}

// Two scripts of one face, a face in one script, a Macintosh face, a bitmap face, a vertical face.
struct FakeFonts {
    // The combos get a pointer to this member, so each test declares its FakeFonts first and it is
    // destroyed after them.
    FakeFontSource source;
    FakeFonts()
    {
        const QString two = QStringLiteral("Twin");
        // The tests rely on the order of these calls: Twin in Western is item 0, Twin in Cyrillic
        // item 1, Solo item 2.
        source.addFace(
            {two, QStringLiteral("Western"), ANSI_CHARSET, VARIABLE_PITCH, kFontKindTrueType});
        source.addFace(
            {two, QStringLiteral("Cyrillic"), RUSSIAN_CHARSET, VARIABLE_PITCH, kFontKindTrueType});
        source.addFace({QStringLiteral("Mac Only"), QStringLiteral("Mac"), MAC_CHARSET, 0, 0});
        source.addFace({QStringLiteral("Solo"), QStringLiteral("Western"), ANSI_CHARSET,
                        VARIABLE_PITCH, kFontKindTrueType});
        source.addFace({QStringLiteral("Pixel"), QStringLiteral("Western"), ANSI_CHARSET,
                        FIXED_PITCH, kFontKindRaster});
        source.addFace({QStringLiteral("@Tall"), QStringLiteral("Western"), ANSI_CHARSET, 0,
                        kFontKindTrueType});
        // 10 and 8 points at 144 dpi (20 and 16 pixels, leading taken off), a 10 again.
        source.addFont(QStringLiteral("Pixel"), {kFontKindRaster, 22, 2});
        // The smaller size is added after the larger, so a list of 8 then 10 shows that the sizes
        // are sorted.
        source.addFont(QStringLiteral("Pixel"), {kFontKindRaster, 16, 0});
        // 21 less 1 is 20 pixels, the same as 22 less 2, so the duplicate is only found once the
        // leading is taken off.
        source.addFont(QStringLiteral("Pixel"), {kFontKindRaster, 21, 1});
        source.addFont(two, {kFontKindTrueType, 0, 0});
    }
};

} // namespace

TEST(FontNameCombo, ListsFacesByScriptAndSkipsMacAndScreenBitmapFaces)
{
    FakeFonts fonts;
    QComboBox combo;
    combo.setEditable(true);
    FontNameCombo faces(&combo, &fonts.source);
    faces.Fill(0, DEFAULT_CHARSET);
    // Twin is listed in two scripts, so its items carry the script in brackets; Solo and @Tall
    // have one script each and go bare.
    EXPECT_EQ(itemsOf(combo),
              (QStringList{QStringLiteral("Twin (Western)"), QStringLiteral("Twin (Cyrillic)"),
                           QStringLiteral("Solo"), QStringLiteral("@Tall")}));
    ASSERT_NE(faces.entry(1), nullptr);
    EXPECT_EQ(faces.entry(1)->face, QStringLiteral("Twin"));
    EXPECT_EQ(faces.entry(1)->charSet, RUSSIAN_CHARSET);
    // Four items make 3 the last index; one past the end gives null.
    EXPECT_EQ(faces.entry(4), nullptr);

    // A device lists its bitmap faces; a double-byte system hides the vertical faces.
    plat::gdi::Canvas printer(300, 300);
    fonts.source.setDbcs(true);
    faces.Fill(printer.hdc(), DEFAULT_CHARSET);
    EXPECT_TRUE(itemsOf(combo).contains(QStringLiteral("Pixel")));
    EXPECT_FALSE(itemsOf(combo).contains(QStringLiteral("@Tall")));

    // One script asked for: the face is alone, so it goes bare.
    faces.Fill(0, RUSSIAN_CHARSET);
    EXPECT_EQ(itemsOf(combo), QStringList{QStringLiteral("Twin")});
}

TEST(FontNameCombo, SelectFaceBySetThenTextAndFillKeepsTheText)
{
    FakeFonts fonts;
    QComboBox combo;
    combo.setEditable(true);
    FontNameCombo faces(&combo, &fonts.source);
    faces.Fill(0, DEFAULT_CHARSET);

    // The item reads "Twin (Cyrillic)", so the match has to come from the entry's face and set,
    // not from its text.
    faces.SelectFace(QStringLiteral("Twin"), RUSSIAN_CHARSET);
    EXPECT_EQ(combo.currentIndex(), 1);
    faces.SelectFace(QStringLiteral("Twin"), DEFAULT_CHARSET); // any set: the first
    EXPECT_EQ(combo.currentIndex(), 0);
    faces.SelectFace(QStringLiteral("Twin"), GREEK_CHARSET); // no such set, no such text
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Twin"));
    faces.SelectFace(QStringLiteral("solo"), ANSI_CHARSET); // the text, without case
    EXPECT_EQ(combo.currentIndex(), 2);

    // Filling again selects the first item that begins with what was shown.
    combo.setEditText(QStringLiteral("Twin (C"));
    faces.Fill(0, DEFAULT_CHARSET);
    EXPECT_EQ(combo.currentIndex(), 1);
    // No item begins with this, so nothing is selected, yet the typed name must survive the
    // refill.
    combo.setEditText(QStringLiteral("Gone"));
    faces.Fill(0, DEFAULT_CHARSET);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Gone"));
}

TEST(FontNameCombo, TheInstalledFacesAreFcListsFamilies)
{
    QProcess fcList;
    // family[0] prints only the first name of a family that has several. The doubled backslash
    // leaves a literal \n in the argument, which fc-list itself turns into a line break.
    fcList.start(QStringLiteral("fc-list"),
                 {QStringLiteral("--format"), QStringLiteral("%{family[0]}\\n")});
    ASSERT_TRUE(fcList.waitForFinished(30000));
    // fc-list can print a family once per font and the combo can list a face once per script, so
    // both sides are sets, which drop repeats and order.
    std::set<QString> expected;
    for (const QString& line : QString::fromUtf8(fcList.readAllStandardOutput()).split(u'\n'))
        if (!line.isEmpty())
            expected.insert(line);

    QComboBox combo;
    FontNameCombo faces(&combo);
    faces.Fill(0, DEFAULT_CHARSET);
    std::set<QString> listed;
    // The entry's face is compared, because the item text may have a script added.
    for (int i = 0; i < combo.count(); ++i)
        listed.insert(faces.entry(i)->face);
    EXPECT_EQ(listed, expected);
}

TEST(FontSizeCombo, BitmapSizesAscendAndScalableFacesGetTheStandardSizes)
{
    FakeFonts fonts;
    QComboBox combo;
    combo.setEditable(true);
    FontSizeCombo sizes(&combo, &fonts.source);
    FontEntry pixel{QStringLiteral("Pixel"), QStringLiteral("Western"), ANSI_CHARSET, 0,
                    kFontKindRaster};
    // At 144 dots per inch a point is two pixels, so the 20 and 16 pixel fonts come out as 10 and
    // 8 points.
    plat::gdi::Canvas device(144, 144);
    sizes.Fill(device.hdc(), &pixel);
    EXPECT_EQ(sizes.pixelsPerInch(), 144);
    EXPECT_EQ(itemsOf(combo), (QStringList{QStringLiteral("8"), QStringLiteral("10")}));
    // The item data holds twips, 20 to the point: 10 points are 200.
    EXPECT_EQ(combo.itemData(1).toLongLong(), 200);

    FontEntry twin{QStringLiteral("Twin"), {}, ANSI_CHARSET, 0, kFontKindTrueType};
    sizes.Fill(0, &twin);
    EXPECT_EQ(itemsOf(combo).join(u','),
              QStringLiteral("8,9,10,11,12,14,16,18,20,22,24,26,28,36,48,72"));
    // Without an entry the list is emptied, and the sizes of the previous face do not linger.
    sizes.Fill(0, nullptr);
    EXPECT_EQ(combo.count(), 0);
}

TEST(FontSizeCombo, TwipsAndTexts)
{
    struct ToText {
        long twips;
        const char* text;
    };
    // 210 / 20 is 10.5 and keeps its half, while 215 / 20 is 10.75 and shows as 11. -1, the value
    // for no size, shows as empty text.
    for (const ToText& row : {ToText{240, "12"}, ToText{210, "10.5"}, ToText{215, "11"},
                              ToText{-1, ""}, ToText{0, "0"}, ToText{32760, "1638"}})
        EXPECT_EQ(FontSizeCombo::sizeText(row.twips), QString::fromLatin1(row.text)) << row.twips;

    struct ToTwips {
        const char* text;
        long twips;
    };
    // Blank text gives -1 and malformed text -2. Digits are needed on both sides of a point, and a
    // negative number becomes 0. The result is cut, not rounded: 0.04 * 20 = 0.8 gives 0.
    // 107374182.35 * 20 is exactly 0x7FFFFFFF, and larger values stop there.
    const ToTwips rows[] = {
        {" 10.5 ", 210},
        {"\t12\t", 240},
        {"10.5pt", -2},
        {"nan", -2},
        {"1e3", -2},
        {"", -1},
        {" \t ", -1},
        {"-3", 0},
        {"+7", 140},
        {"10.", -2},
        {".5", -2},
        {"1 0", -2},
        {"10.55", 211},
        {"99999999999", 0x7FFFFFFF},
        {"0.04", 0},
        {"107374182.35", 0x7FFFFFFF},
        {"1.00000000000000000000001", 20},
    };
    for (const ToTwips& row : rows)
        EXPECT_EQ(FontSizeCombo::parseTwips(QString::fromLatin1(row.text)), row.twips)
            << '"' << row.text << '"';
}

TEST(FontSizeCombo, SetTwipsSelectsTheItemOrShowsTheText)
{
    FakeFonts fonts;
    QComboBox combo;
    combo.setEditable(true);
    FontSizeCombo sizes(&combo, &fonts.source);
    FontEntry twin{QStringLiteral("Twin"), {}, ANSI_CHARSET, 0, kFontKindTrueType};
    sizes.Fill(0, &twin);
    // 240 / 20 = 12, the fifth of the standard sizes 8, 9, 10, 11, 12, hence index 4.
    sizes.SetTwips(240);
    EXPECT_EQ(combo.currentText(), QStringLiteral("12"));
    EXPECT_EQ(combo.currentIndex(), 4);
    EXPECT_EQ(sizes.GetTwips(), 240);
    // 10.5 is not a standard size, so the selection is cleared and the value lives only in the
    // edit text.
    sizes.SetTwips(210);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.currentText(), QStringLiteral("10.5"));
    EXPECT_EQ(sizes.lastValidTwips(), 210);
    combo.setEditText(QStringLiteral("abc"));
    EXPECT_EQ(sizes.GetTwips(), -2);
}

TEST(FontCombos, UpAndDownOpenTheListInsteadOfStepping)
{
    FakeFonts fonts;
    // The dialog owns the combo and is declared before the size combo, so the combo still exists
    // when the size combo is destroyed.
    QWidget dialog;
    auto* combo = new QComboBox(&dialog);
    combo->setEditable(true);
    FontSizeCombo sizes(combo, &fonts.source);
    FontEntry twin{QStringLiteral("Twin"), {}, ANSI_CHARSET, 0, kFontKindTrueType};
    sizes.Fill(0, &twin);
    // Item 3 has neighbours on both sides, so a step in either direction would change the index.
    combo->setCurrentIndex(3);
    dialog.show();
    combo->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));

    for (Qt::Key key : {Qt::Key_Down, Qt::Key_Up}) {
        QTest::keyClick(combo->lineEdit(), key);
        EXPECT_TRUE(combo->view()->isVisible()) << key;
        EXPECT_EQ(combo->currentIndex(), 3) << key;
        // The list is closed between rounds so that the second key has to open it by itself.
        combo->hidePopup();
    }
    // With Ctrl the key is the combo's own.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down, Qt::ControlModifier);
    EXPECT_FALSE(combo->view()->isVisible());
}

TEST(CaptionFont, TahomaWhenTheSystemHasItElseArial)
{
    // The whole name must match, without regard to case, so "Tahoma Sans" does not count. The
    // result is spelled "Tahoma" even where the source says "TAHOMA", and Arial is the answer even
    // when no face is installed.
    struct Row {
        std::vector<const char*> faces;
        const char* expected;
    } rows[] = {
        {{"Arial", "Tahoma", "Verdana"}, "Tahoma"},
        {{"TAHOMA"}, "Tahoma"},
        {{"Arial", "Tahoma Sans", "Verdana"}, "Arial"},
        {{}, "Arial"},
    };
    for (const Row& row : rows) {
        // A new source for each row keeps the faces of one row out of the next.
        FakeFontSource fonts;
        for (const char* face : row.faces)
            fonts.addFace({QString::fromLatin1(face), QStringLiteral("Western"), ANSI_CHARSET,
                           VARIABLE_PITCH, kFontKindTrueType});
        EXPECT_EQ(captionFace(fonts), QString::fromLatin1(row.expected)) << row.faces.size();
    }
    EXPECT_EQ(captionFont(8.5).family(), captionFace());
}
