// SPDX-License-Identifier: MIT
#include "studio/panes/sizingbar.h"

#include <algorithm>

#include <QApplication>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QVBoxLayout>

#include "platform/appfw/framewnd.h"
#include "platform/appfw/profile.h"
#include "platform/shell/workarea.h"
#include "studio/panes/captionfont.h"
#include "studio/panes/dynamicdialog.h"

namespace qm::panes {

namespace {

bool g_gradientCaptions = true;

// The classic caption colours: active, its gradient end, inactive, its gradient end.
const QColor kActiveCaption(10, 36, 106);
const QColor kGradientActiveCaption(166, 202, 240);
const QColor kInactiveCaption(128, 128, 128);
const QColor kGradientInactiveCaption(192, 192, 192);
const QColor kCaptionText(255, 255, 255);
const QColor kInactiveCaptionText(212, 208, 200);

// The floating frame's border: Qt draws it around a floating bar whose band is its own.
class BarStyle : public QProxyStyle {
public:
    // Given a style name, QProxyStyle makes a base style of its own. Given the application's style
    // object it would take ownership of it.
    BarStyle()
        : QProxyStyle(QApplication::style()->name())
    {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override
    {
        if (metric == PM_DockWidgetFrameWidth)
            return kFloatingFrame;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Two names per way of standing, in the order horizontal, vertical, floating. LoadState finds them
// as 2 * i + k and SaveState lists its values in the same order, so the three must change
// together.
const QString kSizeValues[] = {QStringLiteral("sizeHorzCX"),  QStringLiteral("sizeHorzCY"),
                               QStringLiteral("sizeVertCX"),  QStringLiteral("sizeVertCY"),
                               QStringLiteral("sizeFloatCX"), QStringLiteral("sizeFloatCY")};

} // namespace

void setGradientCaptions(bool on)
{
    // Only stores the choice. A caption already on the screen changes when it is next painted.
    g_gradientCaptions = on;
}

bool gradientCaptions()
{
    return g_gradientCaptions;
}

// ---------------------------------------------------------------- the client area

// The bar's contents: its size hint is the bar's size for how it stands, less the edges.
class CSizingControlBar::Client : public QWidget {
public:
    explicit Client(CSizingControlBar* bar)
        : QWidget(bar)
        , m_bar(bar)
    {
        auto* box = new QVBoxLayout(this);
        box->setSpacing(0);
    }
    // Computed afresh on each call, so whoever changes a size or the way the bar stands must call
    // updateGeometry, as updateStateLayout does.
    QSize sizeHint() const override { return m_bar->clientHint(); }

private:
    CSizingControlBar* m_bar;
};

// ---------------------------------------------------------------- CSizingControlBar

CSizingControlBar::CSizingControlBar()
{
    auto* style = new BarStyle;
    // setStyle does not take ownership, so the bar becomes the style's parent and deletes it.
    style->setParent(this);
    setStyle(style);
    // The caption and the client must exist before updateStateLayout first runs, since it uses
    // both without a check.
    m_caption = new BarCaption(this);
    setTitleBarWidget(m_caption);
    m_client = new Client(this);
    setWidget(m_client);
    setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                QDockWidget::DockWidgetClosable);
    // Floating, docking and moving to another side each change the margins and the caption's
    // direction, so both signals lay the bar out again.
    connect(this, &QDockWidget::topLevelChanged, this, [this] { updateStateLayout(); });
    connect(this, &QDockWidget::dockLocationChanged, this, [this] { updateStateLayout(); });
}

CSizingControlBar::~CSizingControlBar() = default;

QWidget* CSizingControlBar::client() const
{
    return m_client;
}

bool CSizingControlBar::Create(const QString& title, QMainWindow* parent, QSize size, unsigned id)
{
    if (!parent)
        return false;
    setParent(parent);
    m_id = id;
    // QMainWindow::saveState knows dock widgets by their object names, so each bar of a frame
    // needs an id of its own. The id also names the profile section.
    setObjectName(QStringLiteral("bar%1").arg(id));
    setWindowTitle(title);
    // One size serves all three ways of standing. An invalid one, such as QSize(), leaves the
    // sizes as they are.
    if (size.isValid())
        m_horz = m_vert = m_float = size;
    updateStateLayout();
    return true;
}

void CSizingControlBar::EnableDocking(Qt::DockWidgetAreas areas)
{
    setAllowedAreas(areas);
}

QString CSizingControlBar::stateSection(const QString& profileName, unsigned id)
{
    // Profile name "Main" and id 7 give "Main-SCBar-7".
    return QStringLiteral("%1-SCBar-%2").arg(profileName).arg(id);
}

void CSizingControlBar::LoadState(const plat::appfw::Profile& profile, const QString& profileName)
{
    // The section depends on the id, so Create has to come before loading.
    const QString section = stateSection(profileName, m_id);
    const QSize area = plat::shell::workArea().size();
    const BarMode states[] = {BarMode::Horizontal, BarMode::Vertical, BarMode::Floating};
    for (int i = 0; i < 3; ++i) {
        QSize& size = sizeRef(states[i]);
        const QSize minimum = minimumRef(states[i]);
        const int limits[2] = {area.width(), area.height()};
        // Pointers into the member itself, so storing through them changes the bar's size for that
        // way of standing.
        int* parts[2] = {&size.rwidth(), &size.rheight()};
        const int minimums[2] = {minimum.width(), minimum.height()};
        for (int k = 0; k < 2; ++k) {
            const std::optional<int> value =
                profile.profileIntValue(section, kSizeValues[2 * i + k]);
            // A missing value leaves that one dimension as it was; the other may still be loaded.
            if (!value)
                continue;
            // The minimum wins over the screen: with a minimum of 200 and an area 1000 wide, 5000
            // becomes 1000 and 50 becomes 200, but a minimum of 1200 gives 1200. An area of 0 sets
            // no upper limit.
            int v = std::max(*value, minimums[k]);
            // A size larger than the screen cannot be dragged back.
            if (limits[k] > 0)
                v = std::min(v, std::max(limits[k], minimums[k]));
            *parts[k] = v;
        }
    }
    updateStateLayout();
}

bool CSizingControlBar::SaveState(plat::appfw::Profile& profile, const QString& profileName) const
{
    const QString section = stateSection(profileName, m_id);
    const int values[6] = {m_horz.width(),  m_horz.height(), m_vert.width(),
                           m_vert.height(), m_float.width(), m_float.height()};
    // Stops at the first refused write; the values before it stay written.
    for (int i = 0; i < 6; ++i)
        if (!profile.writeProfileInt(section, kSizeValues[i], values[i]))
            return false;
    return true;
}

bool CSizingControlBar::SaveAllStates(QMainWindow* frame, plat::appfw::Profile& profile,
                                      const QString& profileName)
{
    if (!frame)
        return false;
    bool ok = true;
    // A floating bar is still a child of the frame, so it is found as well.
    const auto bars = frame->findChildren<CSizingControlBar*>(Qt::FindDirectChildrenOnly);
    for (const CSizingControlBar* bar : bars)
        ok = bar->SaveState(profile, profileName) && ok;
    return ok;
}

BarMode CSizingControlBar::barMode() const
{
    if (isFloating())
        return BarMode::Floating;
    // A bar that has no main window yet gets Bottom from side(), and so counts as horizontal.
    const BarSide s = side();
    return s == BarSide::Left || s == BarSide::Right ? BarMode::Vertical : BarMode::Horizontal;
}

BarSide CSizingControlBar::side() const
{
    const auto* frame = qobject_cast<const QMainWindow*>(parentWidget());
    // Bottom is also the answer for a floating bar, so ask isFloating or barMode to tell the two
    // apart.
    if (!frame || isFloating())
        return BarSide::Bottom;
    switch (frame->dockWidgetArea(const_cast<CSizingControlBar*>(this))) {
    case Qt::TopDockWidgetArea:
        return BarSide::Top;
    case Qt::LeftDockWidgetArea:
        return BarSide::Left;
    case Qt::RightDockWidgetArea:
        return BarSide::Right;
    default:
        return BarSide::Bottom;
    }
}

QSize& CSizingControlBar::sizeRef(BarMode state)
{
    return state == BarMode::Floating ? m_float : state == BarMode::Vertical ? m_vert : m_horz;
}

QSize& CSizingControlBar::minimumRef(BarMode state)
{
    return state == BarMode::Floating   ? m_minFloat
           : state == BarMode::Vertical ? m_minVert
                                        : m_minHorz;
}

QSize CSizingControlBar::sizeFor(BarMode state) const
{
    // The cast only lets the const method share sizeRef; the size is returned as a copy.
    return const_cast<CSizingControlBar*>(this)->sizeRef(state);
}

void CSizingControlBar::setSizeFor(BarMode state, QSize size)
{
    // Each dimension is raised to the minimum by itself, so no size goes below it here.
    sizeRef(state) = size.expandedTo(minimumRef(state));
    updateStateLayout();
}

QSize CSizingControlBar::minimumFor(BarMode state) const
{
    return const_cast<CSizingControlBar*>(this)->minimumRef(state);
}

void CSizingControlBar::setMinimumFor(BarMode state, QSize size)
{
    minimumRef(state) = size;
    // Raising the minimum pulls the size up with it; lowering it leaves the size alone.
    sizeRef(state) = sizeRef(state).expandedTo(size);
    updateStateLayout();
}

QMargins CSizingControlBar::nonClientMargins(BarMode state) const
{
    // Inside the window: 3 pixels left, right and bottom and 5 on top, and 2 more on the left,
    // right and bottom of a docked bar; then the band, on the left of a bar docked along the top
    // or bottom, else on top.
    const int band = bandWidth();
    switch (state) {
    case BarMode::Floating:
        return QMargins(3, 5 + band, 3, 3);
    case BarMode::Horizontal:
        return QMargins(5 + band, 5, 5, 5);
    case BarMode::Vertical:
        return QMargins(5, 5 + band, 5, 5);
    }
    return {};
}

// Takes from the bar's whole size what lies outside the client. The client's own layout margins
// are added back, because they are inside it. Floating with a band of 12, a bar of 200 x 300 has
// edges of 6 and 20, so the client asks for 194 x 280.
QSize CSizingControlBar::clientHint() const
{
    const BarMode state = barMode();
    const QMargins m = nonClientMargins(state);
    const QMargins inner = m_client->layout()->contentsMargins();
    const QSize edges(m.left() + m.right() - inner.left() - inner.right(),
                      m.top() + m.bottom() - inner.top() - inner.bottom());
    return sizeFor(state) - edges;
}

// Brings the caption's direction, the client's margins and its minimum in line with how the bar
// stands now. It has to run after every change of side, size or minimum; the setters, Create,
// LoadState and the two dock signals call it.
void CSizingControlBar::updateStateLayout()
{
    const BarMode state = barMode();
    QDockWidget::DockWidgetFeatures f = features();
    // A bar along the top or bottom has its caption on the left, turned. BarCaption::isVertical
    // reads this flag.
    f.setFlag(QDockWidget::DockWidgetVerticalTitleBar, state == BarMode::Horizontal);
    if (f != features())
        setFeatures(f);
    // What the caption and the floating frame do not take, the client keeps as its margins.
    switch (state) {
    case BarMode::Floating:
        // Floating, the frame drawn through BarStyle supplies the border, so the client adds none.
        m_client->layout()->setContentsMargins(0, 0, 0, 0);
        break;
    case BarMode::Horizontal:
        // The side where the caption lies gets 0, since the caption's thickness already includes
        // those 5 pixels. The vertical case does the same on top.
        m_client->layout()->setContentsMargins(0, 5, 5, 5);
        break;
    case BarMode::Vertical:
        m_client->layout()->setContentsMargins(5, 0, 5, 5);
        break;
    }
    const QMargins m = nonClientMargins(state);
    const QMargins inner = m_client->layout()->contentsMargins();
    const QSize edges(m.left() + m.right() - inner.left() - inner.right(),
                      m.top() + m.bottom() - inner.top() - inner.bottom());
    // The same subtraction as in clientHint, applied to the minimum. With no minimum set the
    // result can be negative, which setMinimumSize does not accept, so it is raised to 0.
    m_client->setMinimumSize((minimumFor(state) - edges).expandedTo(QSize(0, 0)));
    // Layouts keep size hints they have asked for; these calls make them ask again after the
    // change.
    m_caption->updateGeometry();
    m_client->updateGeometry();
    updateGeometry();
    m_caption->update();
}

void CSizingControlBar::resizeEvent(QResizeEvent* event)
{
    QDockWidget::resizeEvent(event);
    // The size of the way the bar stands follows every change the user or the layout makes.
    if (isVisible())
        sizeRef(barMode()) = size().expandedTo(minimumFor(barMode()));
}

// ---------------------------------------------------------------- BarCaption

BarCaption::BarCaption(CSizingControlBar* bar)
    : QWidget(bar)
    , m_bar(bar)
{
    // Without tracking, moves arrive only while a button is down and the close button would not
    // light up under the mouse.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool BarCaption::isVertical() const
{
    return m_bar->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
}

// With a band of 12 a docked caption is 17 thick. This must agree with nonClientMargins, or the
// client's share of the bar comes out wrong.
int BarCaption::thickness() const
{
    // Floating, the frame's border gives 3 of the 5 pixels above the band.
    return (m_bar->isFloating() ? 5 - kFloatingFrame : 5) + m_bar->bandWidth();
}

QSize BarCaption::sizeHint() const
{
    // The same number both ways: a caption on top uses the height, a turned one the width, and the
    // dock layout stretches the other.
    return QSize(thickness(), thickness());
}

QSize BarCaption::minimumSizeHint() const
{
    return sizeHint();
}

QRect BarCaption::bandRect() const
{
    const int band = m_bar->bandWidth();
    // An empty band also means no close button and nothing painted but the background.
    if (band == 0)
        return {};
    const int lead = thickness() - band;
    // Floating, the band runs the full width because the border lies outside the caption. Docked,
    // it stays 5 pixels clear of both ends: a caption 200 wide with a band of 12 gives x 5, y 5,
    // 190 x 12.
    if (m_bar->isFloating())
        return QRect(0, lead, width(), band);
    if (isVertical())
        return QRect(lead, 5, band, height() - 10);
    return QRect(5, lead, width() - 10, band);
}

QRect BarCaption::closeButtonRect() const
{
    if (!m_bar->hasCloseButton())
        return {};
    const QRect band = bandRect();
    if (band.isEmpty())
        return {};
    const int s = kCloseButtonSize;
    // The button sits at the top of a turned band and at the right of a level one, the end where
    // the title finishes. One pixel stays free beyond it.
    if (isVertical())
        return QRect(band.x() + (band.width() - s) / 2, band.top() + 1, s, s);
    return QRect(band.right() - s, band.y() + (band.height() - s) / 2, s, s);
}

void BarCaption::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const QRect band = bandRect();
    if (band.isEmpty())
        return;
    const bool vertical = isVertical();
    const QRect close = closeButtonRect();
    if (m_bar->hasCaption()) {
        // The cast is unchecked, so only a class derived from CSizingControlBarCF may answer true
        // to hasCaption.
        const auto* cf = static_cast<const CSizingControlBarCF*>(m_bar);
        const bool active = cf->isActive();
        const QColor from = active ? kActiveCaption : kInactiveCaption;
        const QColor to = active ? kGradientActiveCaption : kGradientInactiveCaption;
        if (g_gradientCaptions) {
            // 64 bands from the caption colour to its gradient colour, left to right, or
            // bottom to top on a turned caption.
            const int length = vertical ? band.height() : band.width();
            // Each slice ends where the next begins, so rounding leaves no gaps: with a length of
            // 100 the first slices are 0 to 1 and 1 to 3, the last 98 to 100. Below 64 pixels some
            // slices are empty.
            for (int i = 0; i < 64; ++i) {
                const int a = length * i / 64;
                const int b = length * (i + 1) / 64;
                // Divided by 63, not 64, so the last slice has exactly the end colour: the active
                // red goes from 10 to 166.
                const QColor c(from.red() + (to.red() - from.red()) * i / 63,
                               from.green() + (to.green() - from.green()) * i / 63,
                               from.blue() + (to.blue() - from.blue()) * i / 63);
                if (vertical)
                    p.fillRect(QRect(band.x(), band.bottom() + 1 - b, band.width(), b - a), c);
                else
                    p.fillRect(QRect(band.x() + a, band.y(), b - a, band.height()), c);
            }
        } else {
            p.fillRect(band, from);
        }
        // The size shrinks as the logical DPI grows: 8.5 at 96, 4.25 at 192. The lower bound of 1
        // prevents a division by zero.
        QFont font = captionFont(8.5 * 96.0 / std::max(1, logicalDpiY()));
        p.setFont(font);
        p.setPen(active ? kCaptionText : kInactiveCaptionText);
        // 4 pixels go to the gaps around the text and 13 more to the close button, so a band of
        // 200 with a button leaves 183. A very short band makes this negative, hence the bound of
        // 0 for the elided text.
        const int room = (vertical ? band.height() : band.width()) - 4 - (close.isEmpty() ? 0 : 13);
        const QString title =
            QFontMetrics(font).elidedText(m_bar->windowTitle(), Qt::ElideRight, std::max(0, room));
        if (vertical) {
            p.save();
            // The origin moves to the band's bottom left corner and the axes turn, so x runs up
            // the band and y across it. The text rectangle therefore takes the band's width as its
            // height.
            p.translate(band.x(), band.bottom() + 1);
            p.rotate(-90);
            p.drawText(QRect(3, 0, room, band.width()), Qt::AlignLeft | Qt::AlignVCenter, title);
            p.restore();
        } else {
            p.drawText(QRect(band.x() + 3, band.y(), room, band.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, title);
        }
    } else {
        // Two raised lines 3 pixels apart along the band.
        const QColor light = palette().light().color();
        const QColor dark = palette().dark().color();
        // Each raised line is a light stroke with a dark one beside it. In a band 12 thick they
        // fall at 3 and 4, then 6 and 7, and end 3 pixels short of the close button.
        for (int k = 0; k < 2; ++k) {
            const int off = k * 3;
            if (vertical) {
                const int x = band.x() + band.width() / 2 - 3 + off;
                const int top = close.isEmpty() ? band.top() : close.bottom() + 3;
                p.setPen(light);
                p.drawLine(x, top, x, band.bottom());
                p.setPen(dark);
                p.drawLine(x + 1, top, x + 1, band.bottom());
            } else {
                const int y = band.y() + band.height() / 2 - 3 + off;
                const int right = close.isEmpty() ? band.right() : close.left() - 3;
                p.setPen(light);
                p.drawLine(band.left(), y, right, y);
                p.setPen(dark);
                p.drawLine(band.left(), y + 1, right, y + 1);
            }
        }
    }
    if (!close.isEmpty()) {
        if (m_pushed || m_hot) {
            const QColor light = palette().light().color();
            const QColor dark = palette().dark().color();
            // Light on the top and left looks raised; swapping the two colours when pushed makes
            // the button look sunken.
            p.setPen(m_pushed ? dark : light);
            p.drawLine(close.topLeft(), close.topRight());
            p.drawLine(close.topLeft(), close.bottomLeft());
            p.setPen(m_pushed ? light : dark);
            p.drawLine(close.bottomLeft(), close.bottomRight());
            p.drawLine(close.topRight(), close.bottomRight());
        }
        const bool onCaption = m_bar->hasCaption();
        // Null on a bar without a caption; the pen below reads it only when onCaption is true.
        const auto* cf = onCaption ? static_cast<const CSizingControlBarCF*>(m_bar) : nullptr;
        p.setPen(QPen(onCaption ? (cf->isActive() ? kCaptionText : kInactiveCaptionText)
                                : palette().windowText().color(),
                      1.5));
        p.setRenderHint(QPainter::Antialiasing);
        // The cross moves one pixel right and down with a pushed button.
        const QRectF glyph =
            QRectF(close).adjusted(3, 3, -3, -3).translated(m_pushed ? 1 : 0, m_pushed ? 1 : 0);
        p.drawLine(glyph.topLeft(), glyph.bottomRight());
        p.drawLine(glyph.topRight(), glyph.bottomLeft());
    }
}

void BarCaption::mousePressEvent(QMouseEvent* event)
{
    // Accepting the press keeps it from the dock widget, which would otherwise start dragging the
    // bar. Elsewhere the event is ignored so that dragging by the caption works.
    if (event->button() == Qt::LeftButton &&
        closeButtonRect().contains(event->position().toPoint())) {
        m_pushed = true;
        update();
        event->accept();
        return;
    }
    event->ignore();
}

void BarCaption::mouseMoveEvent(QMouseEvent* event)
{
    const bool over = closeButtonRect().contains(event->position().toPoint());
    // Repaints only when the mouse enters or leaves the button, not on every move.
    if (over != m_hot) {
        m_hot = over;
        update();
    }
    // A press that began on the button keeps its moves, so pulling away from it does not drag the
    // bar.
    if (m_pushed) {
        event->accept();
        return;
    }
    event->ignore();
}

void BarCaption::mouseReleaseEvent(QMouseEvent* event)
{
    // The press went to the dock widget, so its release must reach it too.
    if (!m_pushed) {
        event->ignore();
        return;
    }
    m_pushed = false;
    update();
    event->accept();
    // Letting go outside the button cancels the click. The bar is hidden, not destroyed, so it can
    // be shown again with its sizes.
    if (event->button() == Qt::LeftButton &&
        closeButtonRect().contains(event->position().toPoint()))
        m_bar->hide();
}

void BarCaption::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A double click on the caption makes a dock widget float or dock; on the close button it must
    // not.
    if (closeButtonRect().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    event->ignore();
}

void BarCaption::leaveEvent(QEvent*)
{
    // No more moves arrive once the mouse is outside, so the highlight has to be cleared here.
    if (m_hot) {
        m_hot = false;
        update();
    }
}

// ---------------------------------------------------------------- CSizingControlBarCF

CSizingControlBarCF::CSizingControlBarCF()
    : m_face(qm::panes::captionFace())
{
    // The signal covers the whole application, because focus may go to or leave a control at any
    // depth inside the bar.
    connect(qApp, &QApplication::focusChanged, this, [this] { updateActive(); });
}

void CSizingControlBarCF::updateActive()
{
    const QWidget* focus = QApplication::focusWidget();
    // isAncestorOf stops at window borders, so focus in a separate dialog opened from the bar does
    // not count as inside it.
    const bool active = focus && isAncestorOf(focus);
    if (active == m_active)
        return;
    m_active = active;
    caption()->update();
}

bool CSizingControlBarCF::event(QEvent* event)
{
    // paintEvent draws the title itself, so a new title needs a repaint.
    if (event->type() == QEvent::WindowTitleChange)
        caption()->update();
    return CSizingControlBarG::event(event);
}

// ---------------------------------------------------------------- cdxCDynamicBar

cdxCDynamicBar::cdxCDynamicBar(cdxCDynamicBarDlg* dialog)
    : m_dialog(dialog)
{}

bool cdxCDynamicBar::Create(const QString& title, plat::appfw::FrameWnd* parent, unsigned id)
{
    // The invalid QSize() leaves the sizes alone; they are set below from the dialog. A null
    // parent fails here, before it is used further down.
    if (!m_dialog || !CSizingControlBar::Create(title, parent, QSize(), id))
        return false;
    // As a child of the client the dialog is deleted together with the bar.
    m_dialog->setParent(client());
    client()->layout()->addWidget(m_dialog);
    if (!m_dialog->create())
        return false;
    m_dialog->show();
    // The bar can never be smaller than the dialog's layout, in any way it stands.
    const QSize dialogSize = m_dialog->minimumClientSize();
    // The minimum is set before the size because setSizeFor raises to it. A dialog of 200 x 100
    // with a band of 12 gives 206 x 120 floating. Sizes loaded earlier are overwritten here, so
    // LoadState belongs after Create.
    for (BarMode state : {BarMode::Floating, BarMode::Vertical, BarMode::Horizontal}) {
        const QMargins m = nonClientMargins(state);
        const QSize total = dialogSize + QSize(m.left() + m.right(), m.top() + m.bottom());
        setMinimumFor(state, total);
        setSizeFor(state, total);
    }
    // The dialog's controls are updated with the frame's toolbar, the dialog asked first.
    parent->addUpdateClient(this, [this, frame = QPointer<plat::appfw::FrameWnd>(parent)] {
        // The frame is held by a QPointer, which turns null if the frame goes first, and the
        // dialog is checked on each run.
        if (m_dialog)
            m_dialog->updateDialogControls(frame);
        // Cheap to repeat: it returns at once while the active state is unchanged.
        updateActive();
    });
    return true;
}

} // namespace qm::panes
