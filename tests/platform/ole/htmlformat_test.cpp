// SPDX-License-Identifier: MIT
// "HTML Format" and "UniformResourceLocator" against text/html and text/uri-list, both ways.
#include <gtest/gtest.h>

#include <cstring>

#include <QMimeData>
#include <QUrl>

#include "platform/ole/dataobject.h"
#include "platform/ole/mimedata.h"

namespace {

using plat::ole::htmlFormatFromHtml;
using plat::ole::htmlFromHtmlFormat;

// Registering a name that is already registered returns the same number, so asking again on each
// call still gives the id the converters look for.
UINT htmlFormat()
{
    return RegisterClipboardFormat(u"HTML Format");
}

UINT urlFormat()
{
    return RegisterClipboardFormat(u"UniformResourceLocator");
}

// The bytes of `mime` in `format`, "<none>" when it does not offer it.
std::string offered(const QMimeData& mime, UINT format)
{
    // A null handle means the format is not offered. Otherwise the block belongs to this function,
    // which copies GlobalSize bytes, so a closing NUL shows up in the result, and then frees it.
    HANDLE h = plat::ole::handleFromMimeData(mime, CLIPFORMAT(format));
    if (!h)
        return "<none>";
    auto* block = reinterpret_cast<HGLOBAL>(h);
    std::string s(static_cast<const char*>(block), GlobalSize(block));
    GlobalFree(block);
    return s;
}

// Adds `bytes` to `mime` as a global block in `format`.
bool addBlock(QMimeData& mime, UINT format, std::string_view bytes)
{
    STGMEDIUM m;
    m.tymed = TYMED_HGLOBAL;
    // An empty `bytes` still makes a block, of size zero; only the copy is skipped, since an empty
    // view may have a null data pointer.
    m.hGlobal = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (!bytes.empty())
        std::memcpy(m.hGlobal, bytes.data(), bytes.size());
    // The medium stays with this function whether or not it was accepted, so the answer is kept
    // first and the block is released on both outcomes.
    bool added = plat::ole::addMediumToMimeData(mime, CLIPFORMAT(format), m);
    ReleaseStgMedium(&m);
    return added;
}

// The offsets count bytes from the start of the text. The header takes 13 + 22 + 20 + 26 + 24
// bytes for its fixed lines and 29 for SourceURL, so the HTML starts at 134. The wrapper up to the
// start marker adds 36, giving 170; the fragment is 22 bytes long, giving 192; the closing part
// adds 36 more, giving 228.
TEST(HtmlFormatTest, FragmentIsWrappedWithExactOffsets)
{
    const QByteArray text = htmlFormatFromHtml(QStringLiteral("<a href=\"x.html\">X</a>"),
                                               QStringLiteral("http://h/d/p.html"));
    EXPECT_EQ(text.toStdString(), "Version:0.9\r\n"
                                  "StartHTML:0000000134\r\n"
                                  "EndHTML:0000000228\r\n"
                                  "StartFragment:0000000170\r\n"
                                  "EndFragment:0000000192\r\n"
                                  "SourceURL:http://h/d/p.html\r\n"
                                  "<html>\r\n<body>\r\n<!--StartFragment-->"
                                  "<a href=\"x.html\">X</a>"
                                  "<!--EndFragment-->\r\n</body>\r\n</html>");
    EXPECT_EQ(text.mid(170, 192 - 170), QByteArray("<a href=\"x.html\">X</a>"));
    QString source;
    // Reading gives back the whole HTML from StartHTML on, wrapper and markers included, not just
    // the fragment.
    EXPECT_EQ(htmlFromHtmlFormat(text, &source).toUtf8(), text.mid(134));
    EXPECT_EQ(source, QStringLiteral("http://h/d/p.html"));
}

// Input that already has an html element is not wrapped again. The fragment is what lies between
// existing markers, else the content of the body element whatever its case or attributes, else the
// whole document. The last case puts a line break and a header key into the source, which must be
// cut at the break so that it cannot add a header line.
TEST(HtmlFormatTest, WholeDocumentsKeepTheirMarkupAndFragment)
{
    struct Case {
        const char* name;
        const char* html;
        const char* fragment;
        const char* source;
    } cases[] = {
        {"marked", // as a rich text editor copies
         "<!DOCTYPE HTML><html><head></head><body>\n<!--StartFragment-->a<b>\xc3\xa9</b>"
         "<!--EndFragment--></body></html>",
         "a<b>\xc3\xa9</b>", ""},
        {"body", "<HTML><Body class=x>\r\n<p>t</p></BODY></HTML>", "\r\n<p>t</p>", ""},
        {"no body", "<html><p>t</p></html>", "<html><p>t</p></html>", ""},
        {"source with a line break", "<html><p>t</p></html>", "<html><p>t</p></html>",
         "http://h/a\r\nStartHTML:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString html = QString::fromUtf8(c.html);
        QByteArray text = htmlFormatFromHtml(html, QString::fromUtf8(c.source));
        // Reads the ten digits after the first occurrence of `key`, or gives -1 when the key is
        // absent. The header precedes the markup, so its keys are found first.
        auto field = [&text](const char* key) {
            qsizetype at = text.indexOf(key);
            return at < 0 ? -1 : text.mid(at + qsizetype(std::strlen(key)), 10).toInt();
        };
        int start = field("StartHTML:");
        EXPECT_EQ(text.mid(start, field("EndHTML:") - start), QByteArray(c.html));
        // These are byte offsets into UTF-8: the accented letter in the first case counts as two,
        // so offsets taken from the QString would cut the fragment short.
        int fragment = field("StartFragment:");
        EXPECT_EQ(text.mid(fragment, field("EndFragment:") - fragment), QByteArray(c.fragment));
        QString source;
        EXPECT_EQ(htmlFromHtmlFormat(text, &source), html);
        EXPECT_EQ(source, QString::fromUtf8(c.source).section(QLatin1Char('\r'), 0, 0));
    }
}

// Offsets that lie, headers cut short and stray NULs read inside the text, never past it.
TEST(HtmlFormatTest, BadHeadersAreReadWithinTheText)
{
    // Unusable offsets fall back to the text after the header lines. In the NUL case the header is
    // 14 + 12 = 26 bytes and the text 35, so the start is right but the end of 40 is too large,
    // and reading stops at the NUL after "<p>". In "header only" the start, 25, equals the length
    // and leaves nothing. Each invalid UTF-8 byte becomes one U+FFFD.
    struct Case {
        const char* name;
        std::string text;
        const char* html;
    } cases[] = {
        {"empty", "", ""},
        {"no header", "<p>x</p>", "<p>x</p>"},
        {"start past the end", "StartHTML:999\r\nEndHTML:1000\r\n<p>x</p>", "<p>x</p>"},
        {"end before start", "StartHTML:20\r\nEndHTML:3\r\n<p>x</p>", "<p>x</p>"},
        {"negative", "StartHTML:-5\r\nEndHTML:-1\r\n<p>x</p>", "<p>x</p>"},
        {"not numbers", "StartHTML:abc\r\nEndHTML:\r\n<p>x</p>", "<p>x</p>"},
        {"huge", "StartHTML:99999999999999999999\r\n<p>x</p>", "<p>x</p>"},
        {"end past a NUL", std::string("StartHTML:26\r\nEndHTML:40\r\n<p>\0x</p>", 35), "<p>"},
        {"start inside the header", "StartHTML:3\r\n<p>x</p>", "<p>x</p>"},
        {"header only", "Version:0.9\r\nStartHTML:25", ""},
        {"invalid UTF-8", "StartHTML:14\r\n<p>\xff\xfe</p>", "<p>\xef\xbf\xbd\xef\xbf\xbd</p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit length keeps the embedded NUL; building from a C string would drop the rest
        // of that case.
        QByteArray text(c.text.data(), qsizetype(c.text.size()));
        EXPECT_EQ(htmlFromHtmlFormat(text).toUtf8(), QByteArray(c.html));
    }
    const QByteArray good =
        htmlFormatFromHtml(QStringLiteral("<a href=x>y</a>"), QStringLiteral("http://h/"));
    // Cuts the text at each length, so offsets lose digits too: StartHTML is 0000000126 here, and
    // a cut after nine digits reads as 12. The text is ASCII, so n bytes can give at most n
    // characters.
    for (qsizetype n = 0; n <= good.size(); ++n)
        EXPECT_LE(htmlFromHtmlFormat(good.left(n)).size(), n) << n;
}

// The offered HTML may be UTF-8 or UTF-16 with a byte order mark, and the block is UTF-8 either
// way. The second case's source is UTF-16 without a mark and holds the address, a line break and a
// title; only its first line is the address.
TEST(HtmlFormatTest, TextHtmlTravelsAsHtmlFormatInUtf8)
{
    struct Case {
        const char* name;
        QByteArray html;    // text/html as a program offers it
        const char* source; // the MIME type naming the page, or null
        QByteArray sourceBytes;
        const char* expectedSource;
    } cases[] = {
        {"utf-8", "<meta charset='utf-8'><a href=\"b.html\">caf\xc3\xa9</a>",
         "chromium/x-source-url", "http://h/a.html", "http://h/a.html"},
        {"utf-16 with its mark", QByteArray("\xff\xfe<\0p\0>\0\xe9\0", 10), "text/x-moz-url-priv",
         QByteArray("h\0t\0t\0p\0:\0/\0/\0m\0/\0\n\0t\0", 22), "http://m/"},
        {"no source", "<p>x</p>", nullptr, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setData(QStringLiteral("text/html"), c.html);
        if (c.source)
            mime.setData(QString::fromUtf8(c.source), c.sourceBytes);
        EXPECT_EQ(plat::ole::sourceUrlOfMimeData(mime), QString::fromUtf8(c.expectedSource));
        std::string text = offered(mime, htmlFormat());
        ASSERT_NE(text, "<none>");
        // The block ends in a NUL beyond the HTML. It is passed on to the reader below, which must
        // not return it as part of the markup.
        EXPECT_EQ(text.back(), '\0');
        QString source;
        QString html = htmlFromHtmlFormat(QByteArray::fromStdString(text), &source);
        // The expected text comes from QMimeData's own decoding of the same bytes, so both
        // encodings are checked against what a Qt program would see.
        EXPECT_EQ(html, QStringLiteral("<html>\r\n<body>\r\n<!--StartFragment-->") + mime.html() +
                            QStringLiteral("<!--EndFragment-->\r\n</body>\r\n</html>"));
        EXPECT_EQ(source, QString::fromUtf8(c.expectedSource));

        // Back again: the HTML and the page it came from.
        QMimeData back;
        ASSERT_TRUE(addBlock(back, htmlFormat(), text));
        // The wrapper is not taken off on the way back, so this is the full document and not the
        // original fragment.
        EXPECT_EQ(back.html(), html);
        EXPECT_EQ(plat::ole::sourceUrlOfMimeData(back), QString::fromUtf8(c.expectedSource));
    }
    EXPECT_EQ(offered(QMimeData(), htmlFormat()), "<none>");
    QMimeData empty;
    // An empty HTML block is accepted and gives empty HTML, unlike an empty link block, which is
    // refused at the end of the next test.
    EXPECT_TRUE(addBlock(empty, htmlFormat(), ""));
    EXPECT_EQ(empty.html(), QString());
}

TEST(UrlFormatTest, FirstWebUrlOfTheListTravelsBothWays)
{
    struct Case {
        const char* name;
        QByteArray list;
        const char* url; // "<none>": no web link
        std::vector<std::u16string> files;
    } cases[] = {
        {"mixed",
         "# from a browser\r\nfile:///tmp/a%20b\r\nhttp://h/x?y=1&z=%C3%A9\r\nhttps://b/\r\n",
         "http://h/x?y=1&z=%C3%A9",
         {u"/tmp/a b"}},
        {"files only", "file:///tmp/a\r\nfile:///tmp/b\r\n", "<none>", {u"/tmp/a", u"/tmp/b"}},
        {"no scheme", "relative/path\r\n\r\n", "<none>", {}},
        {"bare line end", "ftp://h/f", "ftp://h/f", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), c.list);
        std::string url = offered(mime, urlFormat());
        // An offered link carries one closing NUL, which std::string counts, so it has to be part
        // of the expected value.
        EXPECT_EQ(url, std::string(c.url) == "<none>" ? "<none>" : std::string(c.url) + '\0');
        std::string drop = offered(mime, CF_HDROP);
        if (c.files.empty()) {
            EXPECT_EQ(drop, "<none>");
        } else {
            // `offered` has already freed its block, so the bytes are put into a new one for
            // readDropFiles to parse.
            HGLOBAL block = GlobalAlloc(GMEM_FIXED, drop.size());
            std::memcpy(block, drop.data(), drop.size());
            EXPECT_EQ(plat::ole::readDropFiles(block), c.files);
            GlobalFree(block);
        }
    }

    // A link and a file list arriving together make one list.
    QMimeData back;
    // The address is 19 characters and two NULs follow; the link ends at the first of them.
    ASSERT_TRUE(addBlock(back, urlFormat(), std::string("http://h/x?y=%C3%A9\0\0", 21)));
    std::vector<std::u16string> files{u"/tmp/f"};
    STGMEDIUM drop;
    drop.tymed = TYMED_HGLOBAL;
    drop.hGlobal = plat::ole::createDropFiles(files);
    ASSERT_TRUE(plat::ole::addMediumToMimeData(back, CF_HDROP, drop));
    ReleaseStgMedium(&drop);
    // The second block adds to the list and does not replace it, so the entries stand in order of
    // arrival.
    EXPECT_EQ(back.urls(), (QList<QUrl>{QUrl(QStringLiteral("http://h/x?y=%C3%A9")),
                                        QUrl::fromLocalFile(QStringLiteral("/tmp/f"))}));
    EXPECT_FALSE(addBlock(back, urlFormat(), ""));
    EXPECT_FALSE(addBlock(back, urlFormat(), "no link"));
}

} // namespace
