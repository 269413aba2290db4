// SPDX-License-Identifier: MIT
#include "viewer/view.h"

#include <QResizeEvent>
#include <QScreen>

#include "arbrix/collections.h"
#include "arbrix/data.h"
#include "arbrix/events.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "hostcommon/comcalls.h"
#include "hostcommon/urlutils.h"
#include "platform/appfw/commands.h"
#include "platform/appfw/dataexchange.h"
#include "platform/appfw/dialog.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/enumvariant.h"
#include "platform/com/variant.h"
#include "platform/gdi/canvas.h"
#include "platform/ole/embeddedcontrol.h"
#include "viewer/app.h"
#include "viewer/doc.h"
#include "viewer/mainframe.h"
#include "viewer/spotlightbar.h"

namespace qm::viewer {

namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

// Drives the tree control through its interfaces and keeps a little gesture state between its
// mouse events. onInitialUpdate connects the events and sizes the control first, then applies the
// spotlight text, the text length and the root position, all of which need a bound control. Press,
// move and release share the press point and the drag flag, and the node noted at a release is the
// one a following double-click opens, so the handlers rely on the order of events. Node texts are
// read from the control on demand, and relative links are joined to the document's base URL.
constexpr LONG kLeftButton = 1;
// How far the pointer may stray from the press point (inclusive) before the gesture is a drag.
constexpr LONG kDeadZone = 2;
// The flag a spotlighted node carries.
constexpr LONG kSpotlightFlag = 64;

constexpr unsigned kIdsNoUrlToOpen = 114;
constexpr unsigned kIdsNodeWithoutUrl = 115; // "This node does not have a URL"

// What a node's link that does not open says: refused, the question before a local file, a
// program, a missing file.
constexpr qm::LinkMessages kLinkMessages{20151, 20152, 20153, 20154};

} // namespace

CDrifterView::CDrifterView()
    : TreeFormView(kViewForm, kViewControl)
{
    // The control covers the whole view: nothing underneath needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto needsTree = [this](plat::appfw::CmdUI& ui) { ui.enable(hasTree()); };
    onCommand(
        kCmdGoToRoot, [this] { GoToRoot(0); }, needsTree);
    onCommand(
        kCmdLongText, [this] { SetLongText(true); },
        [this](plat::appfw::CmdUI& ui) {
            // Long and Short Text act as a pair: both read m_longText, so exactly one is checked,
            // at first Short Text.
            ui.enable(hasTree());
            ui.setCheck(m_longText ? 1 : 0);
        });
    onCommand(
        kCmdShortText, [this] { SetLongText(false); },
        [this](plat::appfw::CmdUI& ui) {
            ui.enable(hasTree());
            ui.setCheck(m_longText ? 0 : 1);
        });
    // Only the enabled state of Print is decided here, not what the command does.
    onUpdate(kCmdFilePrint, needsTree);
}

CDrifterView::~CDrifterView()
{
    // Events are cut off before the members go, so that no handler runs on a half-destroyed view.
    m_events.unadvise();
}

CDrifterDoc* CDrifterView::GetDocument() const
{
    return dynamic_cast<CDrifterDoc*>(document());
}

bool CDrifterView::hasTree() const
{
    CDrifterDoc* doc = GetDocument();
    // A new document without a path counts as having no tree.
    return doc && !doc->pathName().isEmpty();
}

void CDrifterView::onInitialUpdate()
{
    FormView::onInitialUpdate();
    advise();
    placeControl();
    if (!m_arx.isBound())
        return;
    m_arx.SetUIMode(1);
    m_arx.SetAnimationSpeed(1.0);
    QString text;
    // Text already in the box is applied to the new tree as well; without the main frame or its
    // bar the text stays empty and the call only clears.
    if (auto* frame = dynamic_cast<CMainFrame*>(window()))
        if (CSpotlightBar* bar = frame->spotlightBar())
            text = bar->text();
    Spotlight(text);
    SetLongText(m_longText);
    GoToRoot(1);
}

void CDrifterView::advise()
{
    adviseControl(qm::kMouseEvents, [this](DISPID event, std::span<Variant* const> args) {
        forwardMouseEvent(*this, event, args);
    });
}

void CDrifterView::placeControl()
{
    // A resize can arrive before the control is bound, so this test guards both callers.
    if (m_arx.isBound())
        coverWithControl();
}

void CDrifterView::resizeEvent(QResizeEvent* event)
{
    FormView::resizeEvent(event);
    placeControl();
}

// ---- gestures

arbrix::NodeId CDrifterView::hitNode(LONG x, LONG y)
{
    LONG node = 0;
    Variant parent;
    const LONG flags = m_arx.HitTest(float(x), float(y), &node, &parent);
    return flags >= 0 ? node : 0;
}

void CDrifterView::onMouseDown(LONG button, LONG /*shift*/, LONG x, LONG y)
{
    // Forgotten on a press of any button, so that a double-click cannot open a node from an
    // earlier gesture.
    m_lastNode = 0;
    m_doubleClick = false;
    if (button != kLeftButton)
        return;
    m_drag = false;
    m_pressX = x;
    m_pressY = y;
}

void CDrifterView::onMouseMove(LONG button, LONG /*shift*/, LONG x, LONG y)
{
    // Here the button is tested as a bit, so other buttons may be held too. From a press at x =
    // 100, 102 is still a click and 103 a drag; the flag then stays set until the next left press,
    // even if the pointer comes back.
    if ((button & kLeftButton) &&
        (std::abs(x - m_pressX) > kDeadZone || std::abs(y - m_pressY) > kDeadZone))
        m_drag = true;
    const arbrix::NodeId node = hitNode(x, y);
    // Over empty space the text stays empty, which clears the last URL shown.
    QString text;
    if (node != 0) {
        text = GetNodeUrl(node);
        if (text.isEmpty())
            text = plat::appfw::loadString(kIdsNodeWithoutUrl);
    }
    if (auto* frame = dynamic_cast<CMainFrame*>(window()))
        frame->ShowNodeUrl(text);
}

void CDrifterView::onMouseUp(LONG button, LONG /*shift*/, LONG x, LONG y)
{
    // This release belongs to the double-click already handled; it is neither counted nor allowed
    // to change the noted node.
    if (m_doubleClick) {
        m_doubleClick = false;
        return;
    }
    if (button != kLeftButton) {
        m_lastNode = 0;
        return;
    }
    // Noted before the application is looked up, so a double-click finds its node even without
    // one.
    m_lastNode = hitNode(x, y);
    CDrifterApp* app = CDrifterApp::instance();
    if (!app)
        return;
    if (m_drag)
        app->CountDrag(m_lastNode == 0);
    else
        app->CountClick(m_lastNode == 0);
}

void CDrifterView::onDblClick()
{
    // Set even over empty space, because the release that follows must be skipped there too.
    m_doubleClick = true;
    if (m_lastNode == 0)
        return;
    CDrifterApp* app = CDrifterApp::instance();
    if (app)
        app->CountDoubleClick(false);
    const QString url = GetNodeUrl(m_lastNode);
    if (url.isEmpty()) {
        plat::appfw::messageBox(kIdsNoUrlToOpen, plat::appfw::MB_OK);
        return;
    }
    // A refused address is the end of it: the shell or the browser told the user already.
    CDrifterDoc* doc = GetDocument();
    // Without an application the callback returns false, the same answer as for an address that
    // did not open.
    qm::OpenNodeLink(
        url, doc ? doc->pathName() : QString(), kLinkMessages,
        [app](const QString& address) { return app && app->OpenLinkThroughApp(address) != 0; });
}

// ---- node texts and URLs

QString CDrifterView::GetNodeUrl(arbrix::NodeId node)
{
    auto data = m_arx.GetData().as<arbrix::IArDataStandard>();
    Bstr tag;
    check(need(data)->get_Tag(node, &tag));
    QString text = qstr(tag);
    // A line end stored in a tree file comes back as "\r\n": the carriage return goes too.
    auto isTrimmed = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
               c == QLatin1Char('\r');
    };
    // Only the ends are trimmed: " a b\r\n" gives begin 1 and end 4, hence "a b". A Tag of blanks
    // alone ends up empty and counts as no URL.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    text = text.mid(begin, end - begin);
    if (text.isEmpty())
        return {};
    CDrifterDoc* doc = GetDocument();
    return qm::JoinUrl(doc ? doc->baseContentUrl() : QString(), text);
}

void CDrifterView::Spotlight(const QString& text)
{
    const QString wanted = text.toUpper();
    auto spotlighted = m_arx.GetSpotlightedNodes().as<arbrix::IArSpotlightedNodes>();
    // Old spotlights go first, since the loop below only adds flags and never removes them.
    check(need(spotlighted)->Clear());
    if (!wanted.isEmpty()) {
        auto graph = m_arx.GetGraph().as<arbrix::IArGraph>();
        auto data = m_arx.GetData().as<arbrix::IArDataStandard>();
        ComPtr<arbrix::IArGraphNodes> nodes;
        check(need(graph)->get_Nodes(nodes.put()));
        ComPtr<IUnknown> enumUnknown;
        check(need(nodes)->get__NewEnum(enumUnknown.put()));
        auto ids = enumUnknown.as<IEnumVARIANT>();
        Variant id;
        ULONG fetched = 0;
        // Takes one id at a time and stops at the first result other than S_OK, which includes the
        // normal end.
        while (need(ids)->Next(1, &id, &fetched) == S_OK && fetched == 1) {
            const LONG node = id.vt == VT_I4 ? id.lVal : 0;
            // Emptied before the next round, as the enumerator writes into it without releasing
            // what it held. An id of another type became 0 above and is skipped.
            id = Variant();
            if (node == 0)
                continue;
            Bstr first;
            Bstr second;
            check(need(data)->get_Text(node, &first));
            check(data->get_Text2(node, &second));
            if (qstr(first).toUpper().contains(wanted) || qstr(second).toUpper().contains(wanted))
                m_arx.SetSpotlighted(node, kSpotlightFlag);
        }
    }
    // Outside the condition, so that a mere clearing shows as well.
    m_arx.Refresh(Variant(true));
}

void CDrifterView::SetLongText(bool longText)
{
    m_longText = longText;
    auto painter = m_arx.GetPainter().as<arbrix::IArPainterStandard>();
    if (longText) {
        check(need(painter)->put_TextSizeMode(0));
        // The limit is set for long texts only; the short mode leaves it as it is.
        check(painter->put_MaxChars(50));
    } else {
        check(need(painter)->put_TextSizeMode(2));
    }
    m_arx.Refresh(Variant(true));
}

void CDrifterView::GoToRoot(LONG steps)
{
    QWidget* window = m_arx.widget();
    // The view's own size stands in when the control has no widget.
    const QSize client = window ? window->size() : size();
    const LONG style = m_arx.GetLayoutStyle();
    // In a client area 400 high, y is 300 for styles 1 and 2, 100 for 3 and 4, and 200 for the
    // rest.
    POINT point{client.width() / 2, client.height() / 2};
    if (style == 1 || style == 2)
        point.y = client.height() * 3 / 4;
    else if (style == 3 || style == 4)
        point.y = client.height() / 4;

    // The control takes points in HIMETRIC of the screen mapped back to device units.
    const int dpiX = logicalDpiX() > 0 ? logicalDpiX() : 96;
    // The fallback of 96 also keeps the divisions below from dividing by zero.
    const int dpiY = logicalDpiY() > 0 ? logicalDpiY() : 96;
    // An inch has 2540 HIMETRIC units and y grows upwards in that mode, hence the minus sign: at
    // 96 dpi the point (480, 300) becomes (12700, -7938).
    POINT himetric{LONG(std::lround(double(point.x) * 2540.0 / dpiX)),
                   LONG(-std::lround(double(point.y) * 2540.0 / dpiY))};
    plat::gdi::Canvas screen(dpiX, dpiY);
    screen.setMapMode(MM_HIMETRIC);
    screen.lPtoDP(&himetric, 1);

    auto graph = m_arx.GetGraph().as<arbrix::IArGraph>();
    arbrix::NodeId root = 0;
    check(need(graph)->get_Root(&root));
    // A named variable because the call takes its address.
    Variant stepCount(steps);
    m_arx.AnimateNodeToPoint(root, float(himetric.x), float(himetric.y), Variant(SHORT(0)),
                             &stepCount, Variant(SHORT(0)));
}

} // namespace qm::viewer
