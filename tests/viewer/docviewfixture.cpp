// SPDX-License-Identifier: MIT
#include "tests/viewer/docviewfixture.h"

#include "access/qmk/qmkarx.h"
#include "araccess/access.h"
#include "araccess/events.h"
#include "araccess/typelib.h"
#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/images.h"
#include "hostcommon/arx.h"
#include "platform/appfw/doctemplate.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/sdiframe.h"
#include "platform/com/activation.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/variant.h"
#include "platform/imaging/imaging.h"
#include "platform/registry/registry.h"
#include "viewer/app.h"
#include "viewer/doc.h"
#include "viewer/mainframe.h"
#include "viewer/view.h"

namespace qmtest {

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

} // namespace

// Starts the real viewer on an empty scratch library for every test and hands out the document,
// frame and view that its first document template holds. The accessors look these up afresh on
// each call, so they hold only between SetUp and TearDown. Tests build a tree through graph() and
// data(), which reach the view's control. Picture bytes go both into the document and into
// m_images, from which writeTree answers the writer's requests, and startTree resets both sides
// together.
DocViewTest::DocViewTest() = default;

DocViewTest::~DocViewTest() = default;

void DocViewTest::SetUp()
{
    ASSERT_TRUE(m_controls.ok());
    // QmkArx is served from this process for as long as m_access holds the registration.
    m_access = std::make_unique<plat::com::ClassRegistration>(
        araccess::CLSID_QmkArx,
        plat::com::makeObject<plat::com::ClassFactory>(&araccess::createQmkArx));
    // The module check reads the files registered for the two classes.
    ASSERT_NO_FATAL_FAILURE(registerServer(kControlClsid, QStringLiteral(QM_TEST_CONTROL_MODULE)));
    // A fatal assertion inside registerServer leaves only that helper, so without the wrapper
    // SetUp would carry on with a class unregistered.
    ASSERT_NO_FATAL_FAILURE(registerServer(kAccessClsid, QStringLiteral(QM_TEST_ACCESS_MODULE)));

    // The real start-up without splash, on an empty library: an empty window.
    std::filesystem::create_directories(m_scratch.path() / "Library");
    m_app = std::make_unique<qm::viewer::CDrifterApp>(m_args.argc, m_args.argv());
    // file() gives the path without a final slash, so it is added here.
    m_app->setLibraryFolder(file("Library") + QLatin1Char('/'));
    ASSERT_TRUE(m_app->initInstance()) << boxes().join(u'|').toStdString();
    ASSERT_FALSE(m_app->docTemplates().empty());
    // Boxes and launches from the start-up are dropped, so a test sees only those it causes
    // itself.
    clearBoxes();
    m_launcher.requests.clear();
    ASSERT_NE(doc(), nullptr);
    ASSERT_NE(view(), nullptr);
    frame()->resize(640, 480);
    ASSERT_TRUE(view()->arx().isBound());
}

void DocViewTest::TearDown()
{
    // TearDown also runs after SetUp failed, possibly before the application was made.
    if (m_app) {
        m_app->exitInstance();
        m_app.reset();
    }
    // The registration goes last, so QmkArx can still be created while the application shuts down.
    m_access.reset();
}

void DocViewTest::stopServingAccess()
{
    // TearDown resets m_access again, which does nothing on an empty pointer.
    m_access.reset();
}

plat::appfw::DocTemplate& DocViewTest::docTemplate() const
{
    // front() needs a non-empty list, which SetUp asserts before any test body runs.
    return *m_app->docTemplates().front();
}

qm::viewer::CDrifterDoc* DocViewTest::doc() const
{
    auto* t = dynamic_cast<plat::appfw::SingleDocTemplate*>(&docTemplate());
    // Null when the template is of another kind, has no document yet, or holds a document of
    // another class.
    return t ? dynamic_cast<qm::viewer::CDrifterDoc*>(t->document()) : nullptr;
}

qm::viewer::CMainFrame* DocViewTest::frame() const
{
    auto* t = dynamic_cast<plat::appfw::SingleDocTemplate*>(&docTemplate());
    return t ? dynamic_cast<qm::viewer::CMainFrame*>(t->frame()) : nullptr;
}

qm::viewer::CDrifterView* DocViewTest::view() const
{
    return frame() ? frame()->drifterView() : nullptr;
}

qm::viewer::CDrifterDoc* DocViewTest::open(const QString& path)
{
    // The cast passes a null from a failed open straight on to the caller.
    return dynamic_cast<qm::viewer::CDrifterDoc*>(docTemplate().openDocumentFile(path, false));
}

QString DocViewTest::file(const char* name) const
{
    return QString::fromStdString((m_scratch.path() / name).string());
}

QStringList DocViewTest::boxes() const
{
    return boxTexts(m_presenter);
}

ComPtr<arbrix::IArGraph> DocViewTest::graph() const
{
    // Needs a live view: view() is dereferenced without a test, which the check in SetUp allows
    // for.
    return view()->arx().GetGraph().as<arbrix::IArGraph>();
}

ComPtr<arbrix::IArDataStandard> DocViewTest::data() const
{
    return view()->arx().GetData().as<arbrix::IArDataStandard>();
}

arbrix::NodeId DocViewTest::root() const
{
    arbrix::NodeId r = 0;
    graph()->get_Root(&r);
    return r;
}

arbrix::NodeId DocViewTest::addChild(arbrix::NodeId parent, const char* text, const char* text2,
                                     const char* tag)
{
    arbrix::NodeId n = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can only return from a void function
    // and this one returns the id.
    EXPECT_EQ(graph()->AddChild(parent, Variant(), &n), S_OK);
    data()->put_Text(n, Bstr::fromUtf8(text));
    data()->put_Text2(n, Bstr::fromUtf8(text2));
    data()->put_Tag(n, Bstr::fromUtf8(tag));
    return n;
}

void DocViewTest::startTree(const char* rootText)
{
    // The contents go first and root() is asked afterwards, so the text lands on the root the
    // emptied control has now. Clearing m_images keeps pictures of an earlier tree from reaching
    // the next file.
    doc()->deleteContents();
    m_images.clear();
    data()->put_Text(root(), Bstr::fromUtf8(rootText));
}

void DocViewTest::addImage(const QString& key, const QByteArray& bytes)
{
    plat::imaging::ImageDescriptor image;
    // A failed assertion leaves before the bytes are recorded, so m_images holds only pictures
    // that decoded and that the document accepted.
    ASSERT_TRUE(plat::imaging::DecodeImageBytes(bytes, &image));
    ASSERT_TRUE(doc()->AddImageToControl(key, image));
    m_images[key] = bytes;
}

void DocViewTest::writeTree(const QString& path, const QString& base)
{
    const std::map<QString, QByteArray>& images = m_images;
    ComPtr<araccess::IArAccess> access;
    ASSERT_EQ(plat::com::CoCreateInstance(araccess::CLSID_QmkArx, nullptr, CLSCTX_INPROC_SERVER,
                                          araccess::IArAccess::iid, access.putVoid()),
              S_OK);
    // The control has to be attached and the sink connected before WriteFile, since the tree comes
    // from the one and the picture bytes from the other while the file is being written.
    ASSERT_EQ(access->putref_Ar(view()->arx().dispatch()), S_OK);
    auto sink = plat::com::makeObject<plat::com::EventSink>(
        araccess::kQmkArxEventsTable,
        [&](const plat::com::DispEntry& event, std::span<Variant* const> args) -> HRESULT {
            if (event.dispid != araccess::dispidGetArImageBits)
                return S_OK;
            // The key may arrive directly or as a reference to another variant; both forms are
            // reduced to the variant that holds the string.
            const Variant* key =
                args[0]->vt == (VT_BYREF | VT_VARIANT) ? args[0]->pvarVal : args[0];
            const auto found = images.find(qstr(key->bstrVal));
            // An unknown key is answered with empty bytes and S_OK, so the sink itself does not
            // stop the write.
            const QByteArray bytes = found == images.end() ? QByteArray() : found->second;
            *args[1]->pbstrVal = Bstr::fromBytes(bytes.constData(), std::size_t(bytes.size()));
            return S_OK;
        });
    auto container = access.as<IConnectionPointContainer>();
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(araccess::IID_IQmkArxEvents, point.put()), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(point->Advise(sink.get(), &cookie), S_OK);
    ASSERT_EQ(access->put_BaseContentURL(bstr(base)), S_OK);
    // The result is kept and asserted only after Unadvise, so a failed write also disconnects the
    // sink, whose handler refers to a local of this method.
    const HRESULT written = access->WriteFile(bstr(path), 0, 0);
    point->Unadvise(cookie);
    ASSERT_EQ(written, S_OK);
}

long DocViewTest::nodeCount() const
{
    ComPtr<arbrix::IArGraphNodes> nodes;
    graph()->get_Nodes(nodes.put());
    LONG n = 0;
    nodes->get_Count(&n);
    return n;
}

arbrix::NodeId DocViewTest::findNode(const char* text) const
{
    ComPtr<arbrix::IArGraphNodes> nodes;
    graph()->get_Nodes(nodes.put());
    LONG count = 0;
    nodes->get_Count(&count);
    // Items are counted from 0, and the first exact match wins when several nodes share a text.
    for (LONG i = 0; i < count; ++i) {
        LONG id = 0;
        nodes->get_Item(i, &id);
        Bstr t;
        data()->get_Text(id, &t);
        if (qstr(t) == QString::fromUtf8(text))
            return id;
    }
    return 0;
}

QStringList DocViewTest::imageKeys() const
{
    ComPtr<arbrix::IArImages> images;
    data()->get_Images(images.put());
    LONG count = 0;
    images->get_Count(&count);
    QStringList keys;
    for (LONG i = 0; i < count; ++i) {
        // FindKey works in place: the variant goes in holding the index and is read back as the
        // key. Anything but a string is listed as "?".
        Variant key{i};
        images->FindKey(&key);
        keys << (key.vt == VT_BSTR ? qstr(key.bstrVal) : QStringLiteral("?"));
    }
    // Later repeats are dropped, so a, ?, a, ? becomes a, ?. Several pictures without a string key
    // therefore show as a single "?".
    keys.removeDuplicates();
    return keys;
}

} // namespace qmtest
