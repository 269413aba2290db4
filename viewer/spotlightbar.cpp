// SPDX-License-Identifier: MIT
#include "viewer/spotlightbar.h"

#include <functional>

#include <QClipboard>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QMimeData>
#include <QToolBar>
#include <QToolButton>

#include "platform/appfw/actions.h"
#include "platform/appfw/document.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "viewer/app.h"
#include "viewer/view.h"

namespace qm::viewer {

namespace {

// Fits the spotlight box and the logo into a toolbar the frame makes and passes what is typed to
// the active view. The constructor only registers commands; Create then converts the toolbar
// entries and adds the two widgets, so handlers that need the box test m_edit first. Every change
// of the text ends in spotlightActiveView, which looks up the view anew and hands it the whole
// text. The frame is held as a plain pointer and must outlive its use here, while the Qt widgets
// belong to their parents and are held through pointers that turn null when they go.
constexpr unsigned kIdsExplainSpotlighting = 110;
constexpr unsigned kIdsHomePage = 138;
// The separators that make room on the bar: entries 3 and 7 (5 characters wide) and entry 9
// (27 characters, holding the edit box).
constexpr unsigned kGapAfterOpenGroup = 32788;
constexpr unsigned kGapAfterTextGroup = 32789;
constexpr int kLogoWidth = 87;
constexpr int kLogoRightOffset = 88;

// Keeps the logo at the bar's right end whenever the bar changes size.
class ResizeWatch : public QObject {
public:
    ResizeWatch(QObject* parent, std::function<void()> onResize)
        : QObject(parent)
        , m_onResize(std::move(onResize))
    {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Show counts too, so the logo is also placed when the bar appears without a change of
        // size.
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            m_onResize();
        // The base filter returns false, so the bar still handles the event itself.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onResize;
};

// The logo: a button that draws its bitmap itself, at the bitmap's own size in the middle of the
// button, sunken while pressed. (A tool button on a toolbar would take the bar's icon size.)
class LogoButton : public QAbstractButton {
public:
    LogoButton(QWidget* parent, QPixmap bitmap)
        : QAbstractButton(parent)
        , m_bitmap(std::move(bitmap))
    {
        setCursor(Qt::PointingHandCursor);
        // A click on the logo must not take the focus from the edit box, as the edit commands
        // depend on that focus.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The size is in logical pixels: a bitmap 174 pixels wide with a device ratio of 2 counts
        // as 87.
        const QSize size = m_bitmap.deviceIndependentSize().toSize();
        QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
        if (isDown())
            at += QPoint(1, 1);
        painter.drawPixmap(at, m_bitmap);
    }

private:
    QPixmap m_bitmap;
};

} // namespace

CSpotlightBar::CSpotlightBar()
{
    const auto hasTree = [this] {
        plat::appfw::Document* doc = m_frame ? m_frame->activeDocument() : nullptr;
        return doc && !doc->pathName().isEmpty();
    };
    const auto editHasFocus = [this] { return m_edit && m_edit->hasFocus(); };

    onCommand(kLogoButton, [] {
        if (CDrifterApp* app = CDrifterApp::instance())
            app->OpenLinkThroughApp(plat::appfw::loadString(kIdsHomePage));
    });
    // The focus moves only after the message box has closed, so that the user can type at once.
    onCommand(
        kExplainSpotlighting,
        [this] {
            plat::appfw::messageBox(kIdsExplainSpotlighting, plat::appfw::MB_OK);
            if (m_edit)
                m_edit->setFocus();
        },
        [hasTree](plat::appfw::CmdUI& ui) { ui.enable(hasTree()); });

    onCommand(
        kCmdEditCut,
        [this, editHasFocus] {
            // The update handler only sets the enabled state, so the focus is tested again when
            // the command runs.
            if (!editHasFocus())
                return;
            m_edit->cut();
            // This runs even when the cut removed nothing, a case in which textChanged stays
            // silent.
            spotlightActiveView();
        },
        [this, editHasFocus](plat::appfw::CmdUI& ui) {
            ui.enable(editHasFocus() && m_edit->hasSelectedText());
        });
    onCommand(
        kCmdEditCopy,
        [this, editHasFocus] {
            if (editHasFocus())
                m_edit->copy();
        },
        [this, editHasFocus](plat::appfw::CmdUI& ui) {
            ui.enable(editHasFocus() && m_edit->hasSelectedText());
        });
    onCommand(
        kCmdEditPaste,
        [this, editHasFocus] {
            if (!editHasFocus())
                return;
            m_edit->paste();
            spotlightActiveView();
        },
        [editHasFocus](plat::appfw::CmdUI& ui) {
            // The clipboard may return no data object at all, hence the null test before hasText.
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            ui.enable(editHasFocus() && data && data->hasText());
        });
    onCommand(
        kCmdEditUndo,
        [this, editHasFocus] {
            if (!editHasFocus())
                return;
            m_edit->undo();
            spotlightActiveView();
        },
        [this, editHasFocus](plat::appfw::CmdUI& ui) {
            ui.enable(editHasFocus() && m_edit->isUndoAvailable());
        });
}

CSpotlightBar::~CSpotlightBar() = default;

bool CSpotlightBar::Create(plat::appfw::FrameWnd& frame)
{
    m_frame = &frame;
    if (!frame.createToolBar(kSpotlightToolBar) || !frame.toolBar())
        return false;
    m_bar = frame.toolBar();

    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    // At least 1, so that the separators keep a width even if the font reports none.
    m_charWidth = std::max(1, QFontMetrics(font).averageCharWidth());
    const int w = m_charWidth;
    // With an average width of 6 these two gaps are 30 pixels each and the room for the edit box
    // is 162.
    if (!frame.setToolBarSeparator(3, kGapAfterOpenGroup, 5 * w) ||
        !frame.setToolBarSeparator(7, kGapAfterTextGroup, 5 * w))
        return false;
    QWidget* room = frame.setToolBarSeparator(9, kSpotlightEdit, 27 * w);
    if (!room)
        return false;

    m_edit = new QLineEdit(room);
    m_edit->setObjectName(QString::number(kSpotlightEdit));
    m_edit->setFont(font);
    m_edit->setFrame(true);
    // The extra 2 pixels make up for the inset of 1 at top and bottom: a room 16 high and a hint
    // of 20 give an area of 22 and a box of 20.
    const QRect area = QRect(
        QPoint(0, 0), QSize(27 * w, std::max(room->height(), m_edit->sizeHint().height() + 2)));
    // With w = 6 each side loses 13 pixels, so the box is 162 - 26 = 136 wide.
    m_edit->setGeometry(area.adjusted(2 * w + 1, 1, -(2 * w + 1), -1));
    m_edit->show();
    // The box is the connection's context, so the connection ends with it; the handler uses this
    // object, which must be alive whenever the text changes.
    QObject::connect(m_edit, &QLineEdit::textChanged, m_edit,
                     [this](const QString&) { spotlightActiveView(); });

    const QImage* bitmap = plat::appfw::programResources().bitmap(kLogoBitmap);
    // Without the bitmap the button stays blank but can still be clicked.
    m_logo = new LogoButton(m_bar, bitmap ? QPixmap::fromImage(*bitmap) : QPixmap());
    m_logo->setObjectName(QString::number(kLogoButton));
    m_logo->setToolTip(plat::appfw::commandTip(kLogoButton));
    QObject::connect(m_logo, &QAbstractButton::clicked, m_logo, [this] {
        if (m_frame)
            m_frame->executeCommand(kLogoButton);
    });
    // The bar owns the watcher. The direct call that follows is needed because the bar may already
    // have its final size.
    m_bar->installEventFilter(new ResizeWatch(m_bar, [this] { placeLogo(); }));
    placeLogo();
    m_logo->show();
    return true;
}

QString CSpotlightBar::text() const
{
    return m_edit ? m_edit->text() : QString();
}

void CSpotlightBar::placeLogo()
{
    if (!m_bar || !m_logo)
        return;
    // On a bar 600 wide the logo starts at 512 and ends before 599, which leaves one pixel free at
    // the right.
    m_logo->setGeometry(m_bar->width() - kLogoRightOffset, 1, kLogoWidth, m_bar->height());
    m_logo->raise();
}

void CSpotlightBar::spotlightActiveView()
{
    auto* view = m_frame ? dynamic_cast<CDrifterView*>(m_frame->activeView()) : nullptr;
    // A view of another class, no view, or a control not yet bound means there is nothing to
    // spotlight.
    if (!view || !view->arx().isBound())
        return;
    // Calls arrive from Qt signals, and an exception must not travel back through Qt's event
    // handling.
    try {
        view->Spotlight(text());
    } catch (const plat::appfw::Exception&) {
        // The control refused: the spotlights stay as they were.
    }
}

} // namespace qm::viewer
