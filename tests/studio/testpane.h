// SPDX-License-Identifier: MIT
// A pane wired to the document as the property panes are: an edit for the caption's text and a
// stretch slider, each change going at once to the document's setter with the continue flag, so
// that one gesture (typing while the edit keeps the focus, one drag of the slider) is one undo
// step. Only the user's changes reach the document: the edit notifies for the pane's own writes
// too, and the pane ignores those while it refreshes.
//
//   qmtest::TestPane* pane = qmtest::addTestPane(frame);   // docked at the bottom, owned by it
//   pane->SetDocument(doc);
//   QTest::keyClicks(pane->edit(), "abc");                // one "&Undo Change Caption Text"
#pragma once

#include "studio/panes/dynamicdialog.h"

class QLineEdit;
class QSlider;

namespace plat::appfw {
class FrameWnd;
}

namespace qm::studio {
class CQuillmapDoc;
}

namespace qmtest {

class TestPane : public qm::panes::cdxCDynamicBarDlg {
public:
    static constexpr int kEditId = 1001;
    static constexpr int kSliderId = 1002;

    explicit TestPane(QWidget* parent = nullptr);

    // The document the pane shows and changes (not owned; null: none), then Refresh.
    void SetDocument(qm::studio::CQuillmapDoc* doc);
    // Fills the edit and the slider from the document; never opens an undo step.
    void Refresh();

    QLineEdit* edit() const;
    QSlider* slider() const;

protected:
    bool onInitDialog() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void sliderAction();

    qm::studio::CQuillmapDoc* m_doc = nullptr;
    bool m_refreshing = false;
    // 0: the next change opens a step; 1: it continues the gesture's step.
    int m_editContinue = 0;
    int m_sliderContinue = 0;
    bool m_newDrag = true;
};

// A bar holding a new TestPane, docked at the bottom of `frame` (which owns both).
TestPane* addTestPane(plat::appfw::FrameWnd* frame);

} // namespace qmtest
