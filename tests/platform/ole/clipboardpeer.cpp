// SPDX-License-Identifier: MIT
// A second process for the clipboard test, run on an X display:
//
//   clipboard_peer copy HEX   puts the bytes under the private format (and a text/html form),
//                             prints "ready" and serves them until its input closes
//   clipboard_peer paste      prints "private=<0|1> owner=<0|1> bytes=HEX html=<0|1>"
//   clipboard_peer pair HEX   runs a copy and then a paste, prints the paste's line; exit
//                             status 0 when both ran
#include <cstdio>
#include <cstring>

#include <QApplication>

#include "platform/ole/clipboard.h"
#include "tests/support/peerprocess.h"

namespace {

class Owner : public plat::ui::Window {
public:
    Owner() { create(); }
    LRESULT windowProc(UINT, WPARAM, LPARAM) override { return 0; }
};

UINT privateFormat()
{
    return RegisterClipboardFormat(u"Quillmap Studio 3.0");
}

int copy(QApplication& app, const QByteArray& bytes)
{
    Owner owner;
    if (!OpenClipboard(owner.hwnd()))
        return 3;
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, std::size_t(bytes.size()));
    std::memcpy(block, bytes.constData(), std::size_t(bytes.size()));
    if (!SetClipboardData(privateFormat(), reinterpret_cast<HANDLE>(block))) {
        GlobalFree(block);
        return 3;
    }
    plat::ole::setClipboardMimeData(QStringLiteral("text/html"), "<a href=\"x\">x</a>");
    CloseClipboard();
    std::printf("ready\n");
    return qmtest::serveUntilInputCloses(app);
}

int paste()
{
    Owner owner;
    if (!OpenClipboard(owner.hwnd()))
        return 3;
    bool available = IsClipboardFormatAvailable(privateFormat());
    QByteArray bytes;
    if (HANDLE h = GetClipboardData(privateFormat())) {
        auto* block = reinterpret_cast<HGLOBAL>(h);
        bytes = QByteArray(static_cast<const char*>(block), qsizetype(GlobalSize(block)));
    }
    bool html = IsClipboardFormatAvailable(RegisterClipboardFormat(u"HTML Format"));
    CloseClipboard();
    std::printf("private=%d owner=%d bytes=%s html=%d\n", available ? 1 : 0,
                GetClipboardOwner() ? 1 : 0, bytes.toHex().constData(), html ? 1 : 0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("copy"))
        return copy(app, QByteArray::fromHex(args.at(2).toLatin1()));
    if (args.size() == 2 && args.at(1) == QLatin1String("paste"))
        return paste();
    if (args.size() == 3 && args.at(1) == QLatin1String("pair"))
        return qmtest::copyThenPaste(QCoreApplication::applicationFilePath(),
                                     {QStringLiteral("copy"), args.at(2)},
                                     {QStringLiteral("paste")});
    std::fprintf(stderr, "usage: clipboard_peer copy HEX | paste | pair HEX\n");
    return 2;
}
