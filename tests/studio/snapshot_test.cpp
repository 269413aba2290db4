// SPDX-License-Identifier: MIT
// Snapshots through the studio's document on a real control: a tree written and read back with
// fresh ids and with its own ids, every attribute kept (or changed in the known ways), use counts
// as a recount finds them, and a picture that left with its last user made again.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>

#include "arbrix/collections.h"
#include "arbrix/images.h"
#include "platform/appfw/exceptions.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"
#include "platform/ole/dataobject.h"
#include "studio/data/arvsnapshot.h"
#include "studio/data/imagecollection.h"
#include "tests/studio/studiosession.h"
#include "tests/studio/treedump.h"

namespace {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::appfw::checkHr;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

QByteArray imageBytes(Qt::GlobalColor color)
{
    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Frees a snapshot block at the end of a scope.
struct BlockHolder {
    HGLOBAL block = nullptr;
    ~BlockHolder()
    {
        if (block)
            GlobalFree(block);
    }
};

class StudioSnapshotTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(s.start());
        graph = s.doc->graph();
        data = s.doc->data();
        ASSERT_NE(s.doc->AddImageBytes(QStringLiteral("photo.png"), imageBytes(Qt::blue), {}),
                  QString());
        ASSERT_NE(s.doc->AddImageBytes(QStringLiteral("pic.png"), imageBytes(Qt::red), {}),
                  QString());
    }

    NodeId add(NodeId parent, const QString& text)
    {
        NodeId child = 0;
        checkHr(graph->AddChild(parent, Variant(), &child));
        checkHr(data->put_Text(child, Bstr(text.toStdU16String())));
        return child;
    }
    LinkId link(NodeId parent, NodeId child)
    {
        LinkId l = 0;
        checkHr(graph->GetLinkBetween(parent, child, &l));
        return l;
    }

    // Root R; A with every node attribute; B, C under A; D under B and C (two parents, a
    // surrogate); links with colours, thickness, a dotted style and client data.
    void build(const QString& text)
    {
        const NodeId r = s.root();
        a = add(r, text);
        z = add(r, QStringLiteral("Z"));
        b = add(a, QStringLiteral("B\r\nsecond"));
        c = add(a, QStringLiteral("C\rlone"));
        d = add(b, QStringLiteral("D\nfeed"));
        LinkId extra = 0;
        checkHr(graph->AddLink(c, d, &extra));
        checkHr(data->put_ToolTipText(a, Bstr(u"say \"hi\", & more")));
        checkHr(data->put_Tag(a, Bstr(u"https://q.example/a?x=1&y=2")));
        checkHr(data->put_Text2(a, Bstr(u"caf\u00e9")));
        checkHr(data->put_FillColor(a, 0x00123456));
        checkHr(data->put_TextColor(a, 0x00654321));
        checkHr(data->put_QuantityColor(a, 0x00ABCDEF));
        checkHr(data->put_QuantityValue(a, 0.25));
        checkHr(data->put_Icon(a, Variant(u"photo.png")));
        checkHr(data->put_Thumbnail(b, Variant(u"pic.png")));
        checkHr(data->put_ClientNodeData(c, Variant(u"client, data")));
        checkHr(data->put_LinkColor(link(a, b), 0x000000FF));
        checkHr(data->put_LinkThickness(link(a, b), 4));
        checkHr(data->put_LinkStyle(link(a, c), arbrix::arDotted));
        checkHr(data->put_ClientLinkData(link(c, d), Variant(u"x,y")));
        ComPtr<arbrix::IArSurrogateNodes> surrogates;
        checkHr(s.doc->SnapshotControl()->get_SurrogateNodes(surrogates.put()));
        checkHr(surrogates->Add(d, Bstr(u"http://q.example/more.qmk"), 1, Variant()));
        s.doc->RecountUses();
    }

    QString dump(bool ids) { return qmtest::snapshotDump(s.doc->SnapshotControl(), ids); }
    struct Uses {
        std::map<OLE_COLOR, int> colors;
        std::map<QString, long> images;
        bool operator==(const Uses&) const = default;
        friend std::ostream& operator<<(std::ostream& out, const Uses& u)
        {
            for (const auto& [color, n] : u.colors)
                out << std::hex << color << std::dec << ':' << n << ' ';
            for (const auto& [name, n] : u.images)
                out << name.toStdString() << ':' << n << ' ';
            return out;
        }
    };
    Uses uses()
    {
        Uses u{s.doc->colorUses(), {}};
        for (const QString& name : {QStringLiteral("photo.png"), QStringLiteral("pic.png")})
            if (const auto* entry = s.doc->images().Lookup(name))
                u.images[name] = entry->useCount();
        return u;
    }
    // The counts now, and then as a recount of the tree finds them.
    void expectUsesAsRecounted()
    {
        const Uses now = uses();
        s.doc->RecountUses();
        EXPECT_EQ(now, uses());
    }
    // One more use of each of the node's colours, as the records count a node they create.
    void countColors(NodeId node)
    {
        for (auto get :
             {&arbrix::IArDataStandard::get_FillColor, &arbrix::IArDataStandard::get_TextColor,
              &arbrix::IArDataStandard::get_QuantityColor}) {
            OLE_COLOR color = 0;
            checkHr((data->*get)(node, &color));
            s.doc->UseColor(color);
        }
    }
    bool hasPicture(const char16_t* key)
    {
        ComPtr<arbrix::IArImages> images;
        checkHr(data->get_Images(images.put()));
        LONG index = -1;
        return SUCCEEDED(images->TranslateIndex(Variant(key), &index)) && index >= 0;
    }

    qmtest::StudioSession s;
    arbrix::IArGraph2* graph = nullptr;
    arbrix::IArDataStandard* data = nullptr;
    NodeId a = 0, b = 0, c = 0, d = 0, z = 0;
};

// Texts the format has to carry through its escapes and encodings.
const QString kTexts[] = {
    QStringLiteral("plain"),
    QStringLiteral("line\r\nbreak"),
    QStringLiteral("lone\rreturn"),
    QStringLiteral("lone\nfeed"),
    QStringLiteral("a,b,,c"),
    QStringLiteral("\"quoted\""),
    QStringLiteral("&amp; &"),
    QString(100000, QLatin1Char('x')),
    QString::fromUtf8("\xce\xa9 omega"),
    QString::fromUtf8("\xf0\x9f\x98\x80 emoji"),
};

TEST_F(StudioSnapshotTest, ABranchComesBackWithFreshIdsUnderANewNode)
{
    for (const QString& text : kTexts) {
        SCOPED_TRACE(text.left(20).toStdString());
        s.doc->deleteContents();
        ASSERT_TRUE(s.doc->onNewDocument());
        ASSERT_NE(s.doc->AddImageBytes(QStringLiteral("photo.png"), imageBytes(Qt::blue), {}),
                  QString());
        ASSERT_NE(s.doc->AddImageBytes(QStringLiteral("pic.png"), imageBytes(Qt::red), {}),
                  QString());
        build(text);
        const QString before = dump(false);
        const Uses usesBefore = uses();
        BlockHolder snapshot{s.doc->WriteArvSnapshot(a, false)};
        const bool wide = text.contains(QChar(0x3A9)) || text.contains(QChar(0xD83D));
        const auto* bytes = static_cast<const unsigned char*>(GlobalLock(snapshot.block));
        EXPECT_EQ(bytes[0] == 0xFF && bytes[1] == 0xFE, wide);
        GlobalUnlock(snapshot.block);

        // The branch goes with the last users of both pictures, which must come back with it.
        const NodeId r = s.root();
        checkHr(graph->RemoveLink(link(r, a)));
        checkHr(graph->CommitEdits());
        EXPECT_FALSE(hasPicture(u"photo.png"));
        EXPECT_FALSE(hasPicture(u"pic.png"));
        NodeId fresh = 0;
        checkHr(graph->InsertChild(r, z, Variant(), &fresh));
        // As the paste's record does, the new node's colours are counted before the read.
        countColors(fresh);
        s.doc->ReadArvSnapshot(fresh, snapshot.block, false);
        EXPECT_EQ(dump(false), before);
        EXPECT_EQ(uses(), usesBefore);
        expectUsesAsRecounted();
        EXPECT_TRUE(hasPicture(u"photo.png"));
        EXPECT_TRUE(hasPicture(u"pic.png"));
    }
}

TEST_F(StudioSnapshotTest, ABranchRemovedWithReservedIdsComesBackUnderThem)
{
    build(QStringLiteral("A"));
    const QString before = dump(true);
    const Uses usesBefore = uses();
    BlockHolder snapshot{s.doc->WriteArvSnapshot(a, true)};
    const NodeId r = s.root();

    // The branch goes as Delete Branch takes it: its last user gone, the icon's picture goes too.
    checkHr(graph->RemoveLink(link(r, a)));
    checkHr(graph->CommitEdits());
    EXPECT_FALSE(hasPicture(u"photo.png"));
    EXPECT_EQ(s.doc->images().Lookup(QStringLiteral("photo.png"))->useCount(), 0);

    NodeId back = 0;
    checkHr(graph->InsertChildWithId(r, z, a, Variant(), &back));
    ASSERT_EQ(back, a);
    countColors(a);
    s.doc->ReadArvSnapshot(a, snapshot.block, true);
    EXPECT_EQ(dump(true), before);
    EXPECT_EQ(uses(), usesBefore);
    expectUsesAsRecounted();
    EXPECT_TRUE(hasPicture(u"photo.png"));
}

TEST_F(StudioSnapshotTest, KnownLossesOfTheFormat)
{
    const NodeId r = s.root();
    const NodeId q = add(r, QStringLiteral("literal &comma stays?"));
    const NodeId p1 = add(r, QStringLiteral("P1"));
    const NodeId p2 = add(r, QStringLiteral("P2"));
    const NodeId shared = add(p2, QStringLiteral("shared"));
    LinkId extra = 0;
    checkHr(graph->AddLink(p1, shared, &extra));
    checkHr(data->put_QuantityValue(q, 0.375));
    checkHr(data->put_ClientNodeData(q, Variant(LONG(17))));
    checkHr(data->put_LinkStyle(link(r, q), arbrix::arDotted));
    checkHr(data->put_LinkThickness(link(r, q), 5));

    BlockHolder snapshot{s.doc->WriteArvSnapshot(0, false)};
    s.doc->ReadArvSnapshot(0, snapshot.block, false);

    const NodeId root = s.root();
    NodeId first = 0;
    checkHr(graph->get_FirstChild(root, &first));
    Bstr text;
    checkHr(data->get_Text(first, &text));
    EXPECT_EQ(text.view(), std::u16string_view(u"literal , stays?"));
    double quantity = 0;
    checkHr(data->get_QuantityValue(first, &quantity));
    EXPECT_NEAR(quantity, 0.38, 1e-6);
    Variant client;
    checkHr(data->get_ClientNodeData(first, &client));
    EXPECT_EQ(client.vt, VT_BSTR);
    LONG style = 0, thickness = 0;
    checkHr(data->get_LinkStyle(link(root, first), &style));
    checkHr(data->get_LinkThickness(link(root, first), &thickness));
    EXPECT_EQ(style, arbrix::arDotted);
    EXPECT_NE(thickness, 5);
    // The node with two parents keeps both, in the order the links were written.
    NodeId p1New = 0, p2New = 0, sharedNew = 0;
    checkHr(graph->get_NextChild(root, first, &p1New));
    checkHr(graph->get_NextChild(root, p1New, &p2New));
    checkHr(graph->get_FirstChild(p2New, &sharedNew));
    NodeId parent = 0;
    checkHr(graph->get_FirstParent(sharedNew, &parent));
    EXPECT_EQ(parent, p1New);
}

} // namespace
