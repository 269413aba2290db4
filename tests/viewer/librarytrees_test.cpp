// SPDX-License-Identifier: MIT
// The viewer's library as the build writes it into bin/Library: each container reads back through
// the access object with all its nodes, the links the trees are meant to show and the pictures
// its nodes name; and the tool that writes them refuses a tree it cannot write whole.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QImage>
#include <QTemporaryDir>

#include "access/qmk/qmkarx.h"
#include "araccess/events.h"
#include "arbrix/images.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/object.h"
#include "platform/gdi/picture.h"
#include "tools/support/controlfactory.h"
#include "tools/qm-library/convert.h"

namespace {

using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Reads .qmk containers back into a control and compares what arrives with fixed counts, links and
// pictures. Everything rests on ReadTree: its constructor does the whole read and collects the
// pictures from events, and walk then visits the nodes. A test must check result before walking,
// because a failed read still leaves an object behind. The library tests need the containers
// already built under this folder, while the tool test converts small sources of its own and uses
// ReadTree to check the good one.
const std::string kLibrary = QM_BINARY_DIR "/bin/Library/";

std::string text(const Bstr& b)
{
    // A null string becomes an empty one, so callers compare without a null test.
    return b.isNull() ? std::string() : b.toUtf8();
}

std::string keyText(const Variant& v)
{
    Variant s;
    // The key is converted to a string whatever type it has. A failed conversion gives an empty
    // text, which the tests take to mean that no picture is named.
    if (FAILED(plat::com::VariantChangeType(&s, v, 0, VT_BSTR)))
        return {};
    return text(s.bstrVal);
}

// A container read into a fresh control; the image records it brought, by the name after their
// last backslash, each decoded.
struct ReadTree {
    qmtest::TestControl control;
    std::map<std::string, QImage> images;
    // Stays E_FAIL until ReadURL has run, so a failure while setting up the control, sink or
    // connection shows as a failed read.
    HRESULT result = E_FAIL;

    explicit ReadTree(const std::string& path)
    {
        if (!control.ok())
            return;
        auto access = plat::com::makeObject<araccess::QmkArx>();
        auto sink = plat::com::makeObject<plat::com::EventSink>(
            araccess::kQmkArxEventsTable,
            [this](const plat::com::DispEntry& e, std::span<Variant* const> args) {
                if (e.dispid == araccess::dispidLoadArImage)
                    *args[1]->pboolVal = VARIANT_TRUE;
                if (e.dispid == araccess::dispidSetArImageBits) {
                    // Kept, as the viewer keeps it, under the name after the last backslash.
                    std::string key = keyText(*args[0]->pvarVal);
                    // "pics\star.png" becomes "star.png". Without a backslash rfind gives npos,
                    // and npos + 1 wraps to 0, so the whole key is kept.
                    key = key.substr(key.rfind('\\') + 1);
                    const std::string_view bytes = args[1]->pbstrVal->bytes();
                    QImage image;
                    image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                                       qsizetype(bytes.size()));
                    // Recorded even when decoding failed: a null image tells a picture that came
                    // but could not be read from one that never came. A repeated name replaces the
                    // earlier image.
                    images[key] = image;
                    ComPtr<arbrix::IArImages> collection;
                    ComPtr<IPicture> picture;
                    // Only decoded pictures go into the control's collection, under the same
                    // shortened key as in the map.
                    if (!image.isNull() && SUCCEEDED(control.data->get_Images(collection.put())) &&
                        SUCCEEDED(plat::gdi::createPictureFromImage(image, picture.put())))
                        collection->Add(Variant(picture.as<IPictureDisp>().get()),
                                        Variant::fromUtf8(key));
                }
                return S_OK;
            });
        ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        // The sink and the control must both be in place before ReadURL, because the pictures are
        // handed over by events during the read.
        if (FAILED(access->FindConnectionPoint(araccess::kQmkArxEventsTable.iid(), point.put())) ||
            FAILED(point->Advise(sink->identity(), &cookie)) ||
            access->putref_Ar(control.dispatch()) != S_OK)
            return;
        result = access->ReadURL(Bstr::fromUtf8(path), 0, 0);
        // Error information outlives the call that set it, so it is cleared to keep this read from
        // affecting whatever looks at it next.
        plat::com::clearErrorInfo();
    }

    // Every node, depth first from the root, with its parent (0 for the root).
    void walk(const std::function<void(NodeId node, NodeId parent)>& visit) const
    {
        NodeId root = 0;
        control.graph->get_Root(&root);
        // The lambda calls itself, so it needs a named std::function. Each node is visited before
        // its children, an order that the level count of the elements test depends on.
        std::function<void(NodeId, NodeId)> down = [&](NodeId n, NodeId parent) {
            visit(n, parent);
            NodeId child = 0;
            control.graph->get_FirstChild(n, &child);
            while (child) {
                down(child, n);
                // `child` is both the position to go on from and the place for the next id; 0 ends
                // the loop.
                control.graph->get_NextChild(n, child, &child);
            }
        };
        // A control without a root gives no visits at all.
        if (root)
            down(root, 0);
    }
    std::string nodeText(NodeId n) const
    {
        Bstr t;
        control.data->get_Text(n, &t);
        return text(t);
    }
    std::string tag(NodeId n) const
    {
        Bstr t;
        control.data->get_Tag(n, &t);
        return text(t);
    }
};

TEST(ViewerLibrary, EveryTreeReadsBackWithAllItsNodesAndThePicturesTheyName)
{
    // Node counts include the root. The elements come to 1 root + 7 periods + 19 blocks + 118
    // elements = 145. The image counts are of distinct names, not of nodes that use them.
    const struct {
        const char* file;
        const char* root;
        std::size_t nodes;
        std::size_t images;
    } cases[] = {
        {"Quillmap Tour.qmk", "Quillmap Tour", 30, 14},
        {"Chemical Elements.qmk", "Chemical Elements", 1 + 7 + 19 + 118, 5},
        {"Linux Folders.qmk", "Linux Folders", 43, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const ReadTree tree(kLibrary + c.file);
        ASSERT_EQ(tree.result, S_OK);
        std::size_t nodes = 0;
        // A set, so a picture shared by many nodes, or used as both icon and thumbnail, counts
        // once.
        std::set<std::string> named;
        tree.walk([&](NodeId n, NodeId parent) {
            ++nodes;
            if (!parent) {
                EXPECT_EQ(tree.nodeText(n), c.root);
            }
            Variant icon, thumbnail;
            tree.control.data->get_Icon(n, &icon);
            tree.control.data->get_Thumbnail(n, &thumbnail);
            for (const Variant* v : {&icon, &thumbnail})
                if (const std::string key = keyText(*v); !key.empty())
                    named.insert(key);
        });
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(named.size(), c.images);
        for (const std::string& key : named) {
            auto it = tree.images.find(key);
            // Has to be fatal, since the next line dereferences the iterator.
            ASSERT_NE(it, tree.images.end()) << key;
            EXPECT_FALSE(it->second.isNull()) << key;
        }
    }
}

TEST(ViewerLibrary, TheTreesCarryTheLinksTheyAreMeantToShow)
{
    // The tour has a node for every kind of link the viewer opens.
    const ReadTree tour(kLibrary + "Quillmap Tour.qmk");
    ASSERT_EQ(tour.result, S_OK);
    std::set<std::string> kinds;
    bool thumbnail = false;
    tour.walk([&](NodeId n, NodeId) {
        const std::string tag = tour.tag(n);
        const std::size_t colon = tag.find(':');
        kinds.insert(tag.empty()                  ? "none"
                     : colon == std::string::npos ? "relative"
                                                  : tag.substr(0, colon));
        Variant v;
        tour.control.data->get_Thumbnail(n, &v);
        thumbnail = thumbnail || !keyText(v).empty();
    });
    EXPECT_EQ(kinds, (std::set<std::string>{"file", "ftp", "http", "https", "mailto", "none",
                                            "relative"}));
    EXPECT_TRUE(thumbnail);

    // 118 elements under seven periods, each period split into its blocks; each element has a
    // second text and a web link.
    const ReadTree elements(kLibrary + "Chemical Elements.qmk");
    ASSERT_EQ(elements.result, S_OK);
    std::map<int, int> depth;
    std::map<NodeId, int> level;
    std::set<std::string> names;
    elements.walk([&](NodeId n, NodeId parent) {
        // The parent's level is already known because walk visits it first. The root gets 0, a
        // period 1, a block 2 and an element 3.
        level[n] = parent ? level[parent] + 1 : 0;
        ++depth[level[n]];
        if (level[n] == 3) {
            names.insert(elements.nodeText(n));
            Bstr second;
            elements.control.data->get_Text2(n, &second);
            EXPECT_FALSE(text(second).empty()) << elements.nodeText(n);
            // rfind with position 0 can match only at the start, so this is a prefix test.
            EXPECT_EQ(elements.tag(n).rfind("https://", 0), 0u) << elements.nodeText(n);
        }
    });
    EXPECT_EQ(depth, (std::map<int, int>{{0, 1}, {1, 7}, {2, 19}, {3, 118}}));
    // The depth count already gives 118 nodes at level 3; as many distinct names show that no
    // element appears twice.
    EXPECT_EQ(names.size(), 118u);

    // Every folder links to itself on this machine.
    const ReadTree folders(kLibrary + "Linux Folders.qmk");
    ASSERT_EQ(folders.result, S_OK);
    folders.walk([&](NodeId n, NodeId) {
        // The root is walked too, so it needs a file link like the folders below it.
        EXPECT_EQ(folders.tag(n).rfind("file:///", 0), 0u) << folders.nodeText(n);
    });
}

TEST(LibraryTool, RefusesATreeItCannotWriteWhole)
{
    QTemporaryDir scratch;
    const std::string dir = scratch.path().toStdString();
    // The head leaves the arbrix element open; each case adds its own nodes and ending.
    const std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<arbrix><header/>"
                             "<globalprops/><root><node id=\"_1\" text=\"R\"/></root>";
    // One fault for each case: an icon that cannot be found, a link to a node "_9" that is not
    // defined, and a text that stops inside a tag.
    const struct {
        const char* name;
        std::string xml;
        const char* error; // a part of the message
    } cases[] = {
        {"picture",
         head + "<node id=\"_2\" text=\"A\" icon=\"nosuch.png\"/>"
                "<link parentref=\"_1\" childref=\"_2\"/></arbrix>",
         "nosuch.png"},
        {"link",
         head + "<node id=\"_2\" text=\"A\"/><link parentref=\"_1\" childref=\"_9\"/>"
                "</arbrix>",
         "reading"},
        {"cut", head + "<node id=\"_2\"", "reading"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = dir + "/" + c.name + ".qmf";
        const std::string target = dir + "/" + c.name + ".qmk";
        // The temporary stream closes at the end of the statement, so the source is complete on
        // disk before convertTree opens it.
        std::ofstream(source) << c.xml;
        std::string error;
        EXPECT_FALSE(qm::library::convertTree(source, target, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // A refusal must leave no target behind, not even a partial one: the stream is good only
        // if the file can be opened.
        EXPECT_FALSE(std::ifstream(target).good());
    }
    // The same tree with a picture the tool draws is written.
    const std::string good = dir + "/good.qmf";
    // Differs from the "picture" case only in the icon's name, so that refusal was due to the
    // picture and not to the rest of the tree.
    std::ofstream(good) << head + "<node id=\"_2\" text=\"A\" icon=\"star.png\"/>"
                                  "<link parentref=\"_1\" childref=\"_2\"/></arbrix>";
    std::string error;
    EXPECT_TRUE(qm::library::convertTree(good, dir + "/good.qmk", error)) << error;
    const ReadTree back(dir + "/good.qmk");
    EXPECT_EQ(back.result, S_OK);
    // The reader hands the picture over under its plain name, which shows that its record was
    // written to the container along with the node.
    EXPECT_EQ(back.images.count("star.png"), 1u);
}

} // namespace
