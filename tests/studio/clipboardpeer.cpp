// SPDX-License-Identifier: MIT
// Two studio processes for the clipboard test, run on an X display:
//
//   studio_clipboard_peer copy    makes Alpha (a link, an icon) with Beta under it (a thumbnail of
//                                 the same picture), copies Alpha, prints "ready" and serves the
//                                 clipboard until its input closes
//   studio_clipboard_peer paste   pastes under the root of a new document and prints
//                                 "pasted: text|tag|picture|uses; ...; boxes: N"
//   studio_clipboard_peer pair    runs a copy and then a paste, prints the paste's line; exit
//                                 status 0 when both ran
#include <cstdio>

#include <QApplication>
#include <QBuffer>
#include <QImage>

#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "studio/data/imagecollection.h"
#include "tests/studio/studiosession.h"
#include "tests/support/peerprocess.h"

namespace {

using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::Variant;

QString qstr(const Bstr& b)
{
    return QString::fromStdU16String(std::u16string(b.view()));
}

// Encodes a solid 6 by 6 image to PNG in memory. The bytes stay PNG although copy() files them
// under photo.jpg.
QByteArray png()
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds a child under `parent` and sets its text. A failing control call leaves through checkHr as
// an exception, which main() turns into exit status 5.
NodeId add(qm::studio::CQuillmapDoc* doc, NodeId parent, const char16_t* text)
{
    NodeId child = 0;
    checkHr(doc->graph()->AddChild(parent, Variant(), &child));
    checkHr(doc->data()->put_Text(child, Bstr(text)));
    return child;
}

int copy(QApplication& app)
{
    qmtest::StudioSession s;
    if (!s.start())
        return 3;
    qm::studio::CQuillmapDoc* doc = s.doc;
    // The nodes below refer to the picture by this literal name, so a document that stored it
    // under another name ends the run.
    if (doc->AddImageBytes(QStringLiteral("photo.jpg"), png(), {}) != QStringLiteral("photo.jpg"))
        return 3;
    const NodeId alpha = add(doc, s.root(), u"Alpha");
    checkHr(doc->data()->put_Tag(alpha, Bstr(u"http://q.example/a")));
    checkHr(doc->data()->put_Icon(alpha, Variant(u"photo.jpg")));
    const NodeId beta = add(doc, alpha, u"Beta");
    checkHr(doc->data()->put_Thumbnail(beta, Variant(u"photo.jpg")));
    // Icon and Thumbnail were put through the control's data interface, so the document recounts
    // its image uses before the copy.
    doc->RecountUses();
    // The command acts on the current node, so Alpha has to be current first; Beta goes along as
    // its child.
    doc->SetCurrentNode(alpha, s.root(), true, true);
    if (!s.frame->router().execute(57634))
        return 3;
    // Printed only after the copy command ran, so a paste may start at once. The process must then
    // live on, since an X selection's data comes from its owner on request.
    std::printf("ready\n");
    return qmtest::serveUntilInputCloses(app);
}

int paste()
{
    qmtest::StudioSession s;
    if (!s.start())
        return 3;
    qm::studio::CQuillmapDoc* doc = s.doc;
    doc->SetCurrentNode(s.root(), 0, true, true);
    if (!s.frame->router().execute(57637))
        return 3;
    QStringList nodes;
    NodeId node = 0;
    checkHr(doc->graph()->get_FirstChild(s.root(), &node));
    // Follows first children only, down to a leaf where the id becomes 0; siblings are not
    // printed. Alpha with Beta under it gives two entries.
    while (node) {
        Bstr text, tag;
        Variant icon, thumbnail;
        checkHr(doc->data()->get_Text(node, &text));
        checkHr(doc->data()->get_Tag(node, &tag));
        checkHr(doc->data()->get_Icon(node, &icon));
        checkHr(doc->data()->get_Thumbnail(node, &thumbnail));
        // The icon wins over the thumbnail. With neither a string, the name stays empty.
        const Variant& picture = icon.vt == VT_BSTR ? icon : thumbnail;
        const QString name = picture.vt == VT_BSTR ? qstr(Bstr(picture.bstrVal)) : QString();
        const auto entry = doc->images().Lookup(name);
        // Beta has no tag, so its entry starts "Beta||photo.jpg|". A picture the collection lacks
        // shows 0 uses.
        nodes << qstr(text) + u'|' + qstr(tag) + u'|' + name + u'|' +
                     QString::number(entry ? entry->useCount() : 0);
        checkHr(doc->graph()->get_FirstChild(node, &node));
    }
    std::printf("pasted: %s; boxes: %d\n", nodes.join(QStringLiteral("; ")).toUtf8().constData(),
                int(s.world.boxTexts().size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Has to exist before arguments() is read and a session opens its windows.
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    try {
        if (args.size() == 2 && args.at(1) == QLatin1String("copy"))
            return copy(app);
        if (args.size() == 2 && args.at(1) == QLatin1String("paste"))
            return paste();
        // Starts this same executable once per role, so the data crosses between two processes.
        if (args.size() == 2 && args.at(1) == QLatin1String("pair"))
            return qmtest::copyThenPaste(QCoreApplication::applicationFilePath(),
                                         {QStringLiteral("copy")}, {QStringLiteral("paste")});
    } catch (const plat::appfw::Exception&) {
        std::printf("a control call failed\n");
        return 5;
    }
    std::fprintf(stderr, "usage: studio_clipboard_peer copy | paste | pair\n");
    return 2;
}
