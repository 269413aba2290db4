// SPDX-License-Identifier: MIT
#include "platform/ole/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QTextEdit>

#include "platform/com/comptr.h"
#include "platform/ole/mimedata.h"
#include "tests/support/browsercopy.h"
#include "tests/support/peerprocess.h"

namespace {

class OwnerWindow : public plat::ui::Window {
public:
    OwnerWindow() { create(); }
    LRESULT windowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

UINT privateFormat()
{
    return RegisterClipboardFormat(u"Quillmap Studio 3.0");
}

HANDLE blockOf(std::string_view bytes)
{
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, bytes.size());
    if (!bytes.empty())
        std::memcpy(block, bytes.data(), bytes.size());
    return reinterpret_cast<HANDLE>(block);
}

// The clipboard's bytes in `format`, read as a paste reads them; "<none>" when not offered.
std::string pasted(HWND window, UINT format)
{
    if (!OpenClipboard(window))
        return "<not opened>";
    std::string s = "<none>";
    if (HANDLE h = GetClipboardData(format)) {
        auto* block = reinterpret_cast<HGLOBAL>(h);
        s.assign(static_cast<const char*>(block), GlobalSize(block));
    }
    CloseClipboard();
    return s;
}

// Copies `block` under the private format with a text/html form beside it.
void copyBlock(HWND owner, std::string_view block)
{
    ASSERT_TRUE(OpenClipboard(owner));
    ASSERT_TRUE(EmptyClipboard());
    HANDLE h = blockOf(block);
    EXPECT_EQ(SetClipboardData(privateFormat(), h), h);
    EXPECT_TRUE(plat::ole::setClipboardMimeData(QStringLiteral("text/html"), "<a href=x>y</a>"));
    ASSERT_TRUE(CloseClipboard());
}

// Lengths that lie about the block travel as they stand: the clipboard never reads them.
TEST(ClipboardTest, PrivateBlockTravelsByteExactWithItsOwner)
{
    OwnerWindow view;
    OwnerWindow other;
    const std::string blocks[] = {
        std::string("\x10\0\0\0\0\0\0\0\x04\0\0\0abcd", 16),
        std::string("\xff\xff\xff\x7f\xff\xff\xff\xff\x05\0\0\0xy", 14),
        std::string("\x0c\0\0\0", 4),
        std::string(),
    };
    for (const std::string& block : blocks) {
        SCOPED_TRACE(block.size());
        copyBlock(view.hwnd(), block);
        EXPECT_EQ(GetClipboardOwner(), view.hwnd());
        EXPECT_TRUE(IsClipboardFormatAvailable(privateFormat()));
        EXPECT_TRUE(IsClipboardFormatAvailable(RegisterClipboardFormat(u"HTML Format")));
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
        EXPECT_EQ(pasted(other.hwnd(), privateFormat()), block);
        // Other programs see it under its MIME type.
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        ASSERT_NE(mime, nullptr);
        EXPECT_EQ(mime->data(QStringLiteral(
                      "application/x-quillmap-clipformat;value=\"Quillmap Studio 3.0\"")),
                  QByteArray(block.data(), qsizetype(block.size())));
        EXPECT_EQ(GetClipboardOwner(), view.hwnd()); // reading it changes nothing
    }

    // Replaced by an edit box's copy: the owner and the block go, the text is there.
    QLineEdit edit(QStringLiteral("typed"));
    edit.selectAll();
    edit.copy();
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_FALSE(IsClipboardFormatAvailable(privateFormat()));
    EXPECT_EQ(pasted(view.hwnd(), CF_TEXT), std::string("typed\0", 6));

    // A destroyed owner owns nothing; its data stays.
    copyBlock(view.hwnd(), "b");
    view.destroy();
    EXPECT_EQ(GetClipboardOwner(), nullptr);
    EXPECT_EQ(pasted(other.hwnd(), privateFormat()), "b");
}

TEST(ClipboardTest, OpeningRulesAndRefusedData)
{
    OwnerWindow a;
    OwnerWindow b;
    HANDLE h = blockOf("x");
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0u); // not open: the handle stays ours
    EXPECT_FALSE(EmptyClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_TEXT), 0u);

    ASSERT_TRUE(OpenClipboard(a.hwnd()));
    EXPECT_TRUE(OpenClipboard(a.hwnd()));
    EXPECT_FALSE(OpenClipboard(b.hwnd()));
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), 0u); // not emptied
    EXPECT_FALSE(plat::ole::setClipboardMimeData(QStringLiteral("text/html"), "x"));
    ASSERT_TRUE(EmptyClipboard());
    EXPECT_FALSE(plat::ole::setClipboardMimeData(QString(), "x"));
    EXPECT_EQ(SetClipboardData(CF_TEXT, 0), 0u);
    EXPECT_EQ(SetClipboardData(CF_PALETTE, h), 0u);
    EXPECT_EQ(SetClipboardData(0x10000 + CF_TEXT, h), 0u);
    EXPECT_EQ(SetClipboardData(CF_TEXT, h), h); // the clipboard's now
    // The new data is what the clipboard offers until it is closed.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
    HANDLE text = GetClipboardData(CF_UNICODETEXT);
    ASSERT_NE(text, 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), 4), std::string("x\0\0\0", 4));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_TRUE(OpenClipboard(b.hwnd()));
    EXPECT_TRUE(CloseClipboard());
    EXPECT_EQ(pasted(b.hwnd(), CF_TEXT), std::string("x\0", 2));

    // Emptied and closed with nothing set: the clipboard holds nothing, and no one owns it.
    ASSERT_TRUE(OpenClipboard(a.hwnd()));
    ASSERT_TRUE(EmptyClipboard());
    ASSERT_TRUE(CloseClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    EXPECT_EQ(GetClipboardOwner(), a.hwnd());
    EXPECT_EQ(pasted(b.hwnd(), CF_TEXT), "<none>");
}

TEST(ClipboardTest, ForeignDataIsOfferedInEveryFormOfItsMimeTypes)
{
    auto* mime = new QMimeData;
    mime->setText(QStringLiteral("line"));
    mime->setData(QStringLiteral("text/html"), "<a href=\"p.html\">P</a>");
    mime->setData(QStringLiteral("chromium/x-source-url"), "http://h/d/");
    mime->setData(QStringLiteral("text/uri-list"), "file:///tmp/f\r\nhttp://h/d/p.html\r\n");
    QGuiApplication::clipboard()->setMimeData(mime);
    EXPECT_EQ(GetClipboardOwner(), nullptr);

    OwnerWindow view;
    const UINT formats[] = {privateFormat(), RegisterClipboardFormat(u"HTML Format"), CF_HDROP,
                            CF_TEXT, RegisterClipboardFormat(u"UniformResourceLocator")};
    std::vector<bool> available;
    for (UINT f : formats)
        available.push_back(IsClipboardFormatAvailable(f) != FALSE);
    EXPECT_EQ(available, (std::vector<bool>{false, true, true, true, true}));
    EXPECT_EQ(pasted(view.hwnd(), formats[4]), std::string("http://h/d/p.html\0", 18));
    std::string html = pasted(view.hwnd(), formats[1]);
    EXPECT_NE(html.find("SourceURL:http://h/d/\r\n"), std::string::npos);
    EXPECT_NE(html.find("<!--StartFragment--><a href=\"p.html\">P</a><!--EndFragment-->"),
              std::string::npos);

    plat::com::ComPtr<IDataObject> data;
    ASSERT_EQ(OleGetClipboard(data.put()), S_OK);
    FORMATETC fe{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m;
    ASSERT_EQ(data->GetData(&fe, &m), S_OK);
    EXPECT_EQ(plat::ole::readDropFiles(m.hGlobal), std::vector<std::u16string>{u"/tmp/f"});
    ReleaseStgMedium(&m);
    EXPECT_EQ(OleGetClipboard(nullptr), E_INVALIDARG);

    // A rich text editor copies a whole document with its selection marked as the fragment.
    QTextEdit editor;
    editor.setHtml(QStringLiteral("<p>before <a href=\"http://h/l\">link</a></p>"));
    editor.selectAll();
    editor.copy();
    const QByteArray fromEditor = QByteArray::fromStdString(pasted(view.hwnd(), formats[1]));
    auto field = [&fromEditor](const char* key) {
        qsizetype at = fromEditor.indexOf(key);
        return at < 0 ? -1 : fromEditor.mid(at + qsizetype(std::strlen(key)), 10).toInt();
    };
    const int fragment = field("StartFragment:");
    EXPECT_TRUE(fromEditor.mid(fragment, field("EndFragment:") - fragment)
                    .contains("<a href=\"http://h/l\">"))
        << fromEditor.toStdString();
}

TEST(ClipboardTest, BrowserCopiesOfferHtmlFormatWithTheirPage)
{
    OwnerWindow view;
    const UINT html = RegisterClipboardFormat(u"HTML Format");
    // Firefox names only the page's origin.
    const std::pair<const char*, const char*> browsers[] = {
        {"firefox-esr", "http://127.0.0.1:8765"},
        {"chromium", "http://127.0.0.1:8765/docs/page.html"},
    };
    for (const auto& [browser, page] : browsers) {
        SCOPED_TRACE(browser);
        QMimeData* mime = qmtest::browserCopy(QString::fromUtf8(browser));
        ASSERT_NE(mime, nullptr);
        QGuiApplication::clipboard()->setMimeData(mime);
        EXPECT_TRUE(IsClipboardFormatAvailable(html));
        EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
        EXPECT_FALSE(IsClipboardFormatAvailable(privateFormat()));
        EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
        EXPECT_FALSE(
            IsClipboardFormatAvailable(RegisterClipboardFormat(u"UniformResourceLocator")));

        const std::string text = pasted(view.hwnd(), html);
        QString source;
        const QString markup =
            plat::ole::htmlFromHtmlFormat(QByteArray::fromStdString(text), &source);
        EXPECT_EQ(source, QString::fromUtf8(page));
        EXPECT_TRUE(markup.contains(
            QStringLiteral("<a href=\"http://127.0.0.1:8765/up/second.html?x=1&amp;y=2\">Second "
                           "&amp; caf\u00e9</a>")))
            << text;
        EXPECT_TRUE(markup.contains(QStringLiteral("title=\"Only a title\"")));
        const std::string unicode = pasted(view.hwnd(), CF_UNICODETEXT);
        EXPECT_NE(QString::fromUtf16(reinterpret_cast<const char16_t*>(unicode.data()))
                      .indexOf(QStringLiteral("Second & caf\u00e9")),
                  -1);
    }
}

// Copy in one process, paste in another, on a display of their own.
TEST(ClipboardTest, BlockTravelsBetweenProcessesUnderXvfb)
{
    const QString block = QStringLiteral("0e000000000000000200000000ff"); // lengths that lie
    const qmtest::PeerRun run =
        qmtest::runUnderXvfb(QStringLiteral(QM_CLIPBOARD_PEER), {QStringLiteral("pair"), block});
    if (!run.available)
        GTEST_SKIP() << "xvfb-run is not installed";
    ASSERT_TRUE(run.ran) << run.output.toStdString();
    const QString& out = run.output;
    ASSERT_EQ(run.exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("private=1 owner=0 bytes=") + block))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("html=1"))) << out.toStdString();
}

} // namespace
