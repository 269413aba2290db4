// SPDX-License-Identifier: MIT
#include "studio/panes/colorpalettepage.h"

#include "platform/appfw/exceptions.h"
#include "platform/appfw/framewnd.h"
#include "platform/appfw/messagebox.h"
#include "platform/fs/systemerror.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/objects.h"
#include "studio/panes/customcolordlg.h"
#include "studio/res/ids.h"

namespace qm::panes {

using namespace plat::gdi;

namespace {

// Posted to the pane itself after a cancelled Custom Color, behind the dialog's notifications.
constexpr UINT kCustomCancelled = WM_APP + 11;

} // namespace

// m_shown stays null until the first LoadTab(), so until then the cell count is 0 and no cell is
// current.
ColorPalettePage::ColorPalettePage(QWidget* frame, Sources sources)
    : CPalettePane(202, frame)
    , m_sources(std::move(sources))
{}

ColorPalettePage::~ColorPalettePage() = default;

QString ColorPalettePage::tabPath(int index) const
{
    // Tabs 0 and 1 have no file, so tab 2 maps to m_paths[0]; testing for 2 first keeps the cast
    // from seeing a negative number.
    return index >= 2 && std::size_t(index - 2) < m_paths.size() ? m_paths[std::size_t(index - 2)]
                                                                 : QString();
}

COLORREF ColorPalettePage::cellColor(int index) const
{
    if (!m_shown || index < 0)
        return 0x02000000;
    if (index >= m_shown->count())
        return 0;
    return m_shown->at(index).color;
}

void ColorPalettePage::SetCurrent(COLORREF colour, bool noValue)
{
    // Colour and flag are both stored before markValue(), since GetCurrentIndex() answers from
    // them.
    m_current = colour;
    setNoValue(noValue);
    markValue();
}

void ColorPalettePage::DrawCell(int index, Canvas& dc, const RECT& rect)
{
    HBRUSH brush = createSolidBrush(cellColor(index));
    HGDIOBJ old = dc.selectObject(brush);
    dc.rectangle(rect.left, rect.top, rect.right, rect.bottom);
    // The brush has to leave the canvas before it is deleted, as GDI does not delete a selected
    // object.
    dc.selectObject(old);
    deleteObject(brush);
}

void ColorPalettePage::FillTabs(int)
{
    // Tabs are added in the order of m_paths, which is what lets tabPath() find a file by tab
    // index alone.
    m_paths = paletteFiles(m_sources.folder, QStringLiteral(".qmp"));
    for (const QString& path : m_paths) {
        QString name = path.section(QLatin1Char('/'), -1);
        // Drops the four characters of ".qmp": "warm.qmp" gives the tab "warm".
        name.chop(4);
        addTab(name);
    }
}

void ColorPalettePage::LoadTab(int index)
{
    if (index == 0) {
        // A null set makes the tab empty: GetCellCount() gives 0 and GetCurrentIndex() -1.
        m_shown =
            document() && m_sources.documentColors ? m_sources.documentColors(document()) : nullptr;
    } else if (index == 1) {
        m_shown = m_sources.recent;
    } else {
        // The file tabs share m_fileSet, so loading one replaces the colours of the last. The
        // pointer is set before loading and stays on m_fileSet even when the load throws.
        m_shown = &m_fileSet;
        const QString path = tabPath(index);
        try {
            m_fileSet.LoadPaletteFile(path.toStdString());
        } catch (const plat::appfw::FileException& e) {
            // An errno in the exception wins; otherwise the system code is translated to one for
            // the message text.
            const int err =
                e.errnoValue() != 0 ? e.errnoValue() : plat::fs::errnoForSystemCode(e.systemCode());
            plat::appfw::messageBox(QString::fromStdString(plat::fs::systemErrorText(err)) +
                                        QStringLiteral("\n") + path,
                                    plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
        }
    }
}

int ColorPalettePage::GetCellCount()
{
    return m_shown ? m_shown->count() : 0;
}

int ColorPalettePage::GetCurrentIndex()
{
    if (noValue() || !m_shown)
        return -1;
    return m_shown->IndexOf(m_current);
}

void ColorPalettePage::OnCellClicked(int index, bool newChoice)
{
    CPalettePane::OnCellClicked(index, newChoice);
    m_current = cellColor(index);
    // Only a new choice from a palette file's tab enters the recent colours here; clicks on tabs 0
    // and 1 leave that list alone.
    if (currentTab() >= 2 && newChoice && m_sources.recent)
        m_sources.recent->AddRecentColor(m_current);
    if (holder())
        plat::ui::postMessage(holder(), choiceMessage(), newChoice ? 1 : 0, LPARAM(m_current));
}

void ColorPalettePage::OnMore()
{
    CustomColorDialog dlg(m_current, dialogParent());
    if (holder())
        dlg.SetNotify(holder(), choiceMessage());
    // Counted before the dialog opens, because its live notifications can add undo steps while it
    // runs.
    m_stepsAtCustom = m_sources.undoSteps ? m_sources.undoSteps(document()) : 0;
    if (dlg.doModal() == plat::appfw::IDOK) {
        // With a holder set, the dialog has already posted this colour from setSpins(), so OK only
        // updates the pop-up's own state.
        m_current = dlg.paletteColor();
        setNoValue(false);
        if (m_sources.recent)
            m_sources.recent->AddRecentColor(m_current);
        Refresh(1);
        return;
    }
    // Behind the dialog's last notifications: whatever they applied is taken back.
    postSelf(kCustomCancelled);
}

void ColorPalettePage::onSelfMessage(UINT message, WPARAM, LPARAM)
{
    if (message != kCustomCancelled || !m_sources.undoSteps)
        return;
    // An unchanged count means the dialog's colours left nothing to take back, and an Undo now
    // would hit an earlier edit.
    if (m_sources.undoSteps(document()) == m_stepsAtCustom)
        return;
    if (m_sources.undo) {
        m_sources.undo();
        return;
    }
    // Without an undo callback, the nearest enclosing frame window runs the command; with no such
    // frame nothing happens.
    for (QWidget* w = dialogParent(); w; w = w->parentWidget())
        if (auto* frame = dynamic_cast<plat::appfw::FrameWnd*>(w)) {
            frame->executeCommand(studio::kCmdEditUndo);
            return;
        }
}

} // namespace qm::panes
