// SPDX-License-Identifier: MIT
// What the ARV tests share: an ArvArx bound to a real control, the events it fires as text, the
// thread's error information, and a description of a control's whole state that two controls
// can be compared by.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include "access/arv/arvarx.h"
#include "araccess/events.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/enumvariant.h"
#include "platform/com/errorinfo.h"
#include "platform/gdi/picture.h"
#include "platform/ole/font.h"
#include "platform/text/numbers.h"
#include "tests/platform/scratch.h"
#include "tools/support/controlfactory.h"

namespace araccess::test {

using arbrix::LinkId;
using arbrix::NodeId;
using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// The thread's error information after a failure.
struct RaisedError {
    bool present = false;
    GUID iid{};
    std::string description;
    std::string source;
};
inline RaisedError takeError()
{
    RaisedError r;
    plat::com::ErrorRecord e;
    if (plat::com::takeErrorInfo(e)) {
        r.present = true;
        r.iid = e.iid;
        r.description = e.description.toUtf8();
        r.source = e.source.toUtf8();
    }
    return r;
}

// A bitmap picture as hosts add it to the image collection.
inline ComPtr<IDispatch> picture()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ComPtr<IPicture> p;
    if (FAILED(plat::gdi::createPictureFromImage(image, p.put())))
        return nullptr;
    return p.as<IPictureDisp>();
}

// A value as text, "<null>" for a null string and "<empty>" for VT_EMPTY.
inline std::string show(const Variant& v)
{
    if (v.vt == VT_EMPTY)
        return "<empty>";
    if (v.vt == VT_BSTR && v.bstrVal.isNull())
        return "<null>";
    Variant s;
    if (FAILED(plat::com::VariantChangeType(&s, v, 0, VT_BSTR)))
        return "<vt " + std::to_string(v.vt) + ">";
    return s.bstrVal.toUtf8();
}
inline std::string show(const Bstr& b)
{
    return b.isNull() ? "<null>" : b.toUtf8();
}

// Each node's place breadth first from the root (the root 0), as describe() names them.
std::map<NodeId, std::size_t> places(qmtest::TestControl& c);

// Everything a file can carry of a control, as lines of text: the globals, then the nodes
// breadth first from the root (named by that order, not by id) with every attribute and their
// links, then the surrogate nodes.
std::string describe(qmtest::TestControl& c);

// A fresh control (made by SetUp) and a scratch folder, with the helpers the file tests share.
class ControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_control.emplace();
        ASSERT_TRUE(m_control->ok());
    }

    std::string file(const std::string& name) const { return (m_scratch.path() / name).string(); }
    void put(const std::string& name, const std::string& bytes) const
    {
        qmtest::ScratchDir::write(m_scratch.path() / name, bytes);
    }
    std::string contents(const std::string& name) const
    {
        return qmtest::ScratchDir::read(m_scratch.path() / name);
    }
    NodeId root() const
    {
        NodeId r = 0;
        m_control->graph->get_Root(&r);
        return r;
    }
    NodeId addChild(NodeId parent, const char16_t* text)
    {
        NodeId n = 0;
        EXPECT_EQ(m_control->graph->AddChild(parent, Variant(), &n), S_OK);
        if (text)
            m_control->data->put_Text(n, Bstr(text));
        return n;
    }
    // The root named "Root" with one child "Branch" holding `leaves` leaves of long texts,
    // committed; answers the branch.
    NodeId addBranchOfLeaves(int leaves)
    {
        m_control->data->put_Text(root(), Bstr(u"Root"));
        const NodeId branch = addChild(root(), u"Branch");
        for (int i = 0; i < leaves; ++i)
            addChild(branch, u"A leaf with a text long enough to need some room");
        m_control->graph->CommitEdits();
        return branch;
    }
    LONG childCount(NodeId parent) const
    {
        LONG n = 0;
        m_control->graph->get_ChildCount(parent, &n);
        return n;
    }

    qmtest::ScratchDir m_scratch;
    std::optional<qmtest::TestControl> m_control;
};

// An ArvArx bound to a fresh control, with its events recorded. When `loadImages` is set, a
// LoadArImage answers by adding a picture under the asked key.
class ArvTest : public ControlTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A new ArvArx with its events going to `events`.
    ComPtr<ArvArx> makeAccess(qmtest::TestControl& control);

    HRESULT write(const std::string& path, LONG root = 0, LONG flags = 0)
    {
        return m_access->WriteFile(Bstr::fromUtf8(path), root, flags);
    }
    HRESULT read(const std::string& path, LONG root = 0, LONG flags = 0)
    {
        return m_access->ReadURL(Bstr::fromUtf8(path), root, flags);
    }

    ComPtr<ArvArx> m_access;
    // The events fired, one line each: the name, then each argument after a blank.
    std::vector<std::string> m_events;
    bool m_loadImages = true;
    std::vector<ComPtr<plat::com::EventSink>> m_sinks;
};

} // namespace araccess::test

namespace araccess::test {

// Every attribute the format carries, on a control with nothing but defaults: globals, fonts
// (a comma in a name), images by key used every way, texts with commas, line breaks (lone ones
// too), "=" and "&", two parents, link styles, client data, a surrogate node. `wide` adds
// characters the ANSI code page lacks.
void buildRichTree(qmtest::TestControl& c, bool wide);
// The texts of buildRichTree as a read gives them back: each lone CR or LF becomes CR LF.
void normaliseBreaks(qmtest::TestControl& c, bool wide);

// The tree's shape: the root's text, then "parent>child" for every link, breadth first, texts
// standing for nodes ("<null>" for none).
std::string shape(qmtest::TestControl& c);

} // namespace araccess::test
