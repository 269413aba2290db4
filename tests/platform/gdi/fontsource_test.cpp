// SPDX-License-Identifier: MIT
#include <set>

#include <gtest/gtest.h>

#include <QProcess>

#include "platform/gdi/fontsource.h"

using namespace plat::gdi;

// fc-list has to be on the PATH. If it can't start or doesn't finish within 30 seconds, the
// assertion below ends the test before anything is compared.
TEST(SystemFontSource, FacesAreFontconfigsFamilies)
{
    QProcess fcList;
    // The doubled backslash hands fc-list a literal \n, which it turns into the line break itself.
    // family[0] takes only the first name of a font that has several.
    fcList.start(QStringLiteral("fc-list"),
                 {QStringLiteral("--format"), QStringLiteral("%{family[0]}\\n")});
    ASSERT_TRUE(fcList.waitForFinished(30000));
    std::set<QString> expected;
    // Regular, bold and other styles print the same family, so the set folds them into one. The
    // final line break leaves an empty piece, which is skipped.
    for (const QString& line : QString::fromUtf8(fcList.readAllStandardOutput()).split(u'\n'))
        if (!line.isEmpty())
            expected.insert(line);
    ASSERT_FALSE(expected.empty());

    std::set<QString> listed;
    QString previous;
    for (const FontFace& f : systemFontSource().faces(DEFAULT_CHARSET)) {
        listed.insert(f.face);
        // Faces come sorted, each face's scripts together.
        if (f.face != previous) {
            // The strict comparison also fails when a face comes back after another one. The first
            // face passes because previous starts out empty.
            EXPECT_LT(QString::compare(previous, f.face, Qt::CaseInsensitive), 0)
                << f.face.toStdString();
        }
        previous = f.face;
    }
    EXPECT_EQ(listed, expected);
}

TEST(SystemFontSource, ScriptsAreTheCodePagesAFaceCovers)
{
    const FontSource& fonts = systemFontSource();
    std::vector<FontFace> liberation;
    for (const FontFace& f : fonts.faces(DEFAULT_CHARSET))
        if (f.face == QLatin1String("Liberation Sans"))
            liberation.push_back(f);
    ASSERT_FALSE(liberation.empty());
    // Western first, then the other code pages Liberation Sans serves (its Latin, Greek and
    // Cyrillic letters); it has no Hebrew or Arabic letters.
    EXPECT_EQ(liberation[0], (FontFace{QStringLiteral("Liberation Sans"), QStringLiteral("Western"),
                                       ANSI_CHARSET, VARIABLE_PITCH, kFontKindTrueType}));
    std::set<int> sets;
    for (const FontFace& f : liberation)
        sets.insert(f.charSet);
    for (int cs : {EASTEUROPE_CHARSET, RUSSIAN_CHARSET, GREEK_CHARSET, TURKISH_CHARSET})
        EXPECT_TRUE(sets.count(cs)) << cs;
    EXPECT_FALSE(sets.count(ARABIC_CHARSET));

    // Asking for one character set must filter the list, where DEFAULT_CHARSET above returned the
    // entries of several.
    for (const FontFace& f : fonts.faces(RUSSIAN_CHARSET))
        EXPECT_EQ(f.charSet, RUSSIAN_CHARSET);
    const std::vector<FaceFont> mono = fonts.fontsOfFace(QStringLiteral("DejaVu Sans Mono"));
    ASSERT_EQ(mono.size(), 1u);
    EXPECT_EQ(mono[0].kind, kFontKindTrueType);
    EXPECT_TRUE(fonts.fontsOfFace(QStringLiteral("No Such Face")).empty());
}
