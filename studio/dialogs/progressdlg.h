// SPDX-License-Identifier: MIT
// The progress window of a long operation that runs on the user-interface thread: it keeps its
// owner disabled and every other window deaf to input while it exists, keeps the screen alive at
// every update and lets the user press Cancel.
//
//   qm::studio::CProgressDlg progress(268, true); // "Importing data"; Cancel throws
//   if (!progress.create(mainWindow))
//       return;
//   progress.setRange(fileSize);
//   while (reading)
//       progress.setPosition(offset); // pumps, draws, throws UserException after Cancel
//
// Cancel (the button, Escape or the window's close button) only raises a flag; the operation
// sees it at its next setPosition() or cancelled().
//
// An operation that updates many times a second can have the events handled at most once an
// interval (setPumpInterval): the first update after create() always handles them.
#pragma once

#include <chrono>
#include <cstdint>

#include <QPointer>

#include "platform/appfw/dialog.h"
#include "studio/res/ids.h"

class QLabel;
class QProgressBar;

namespace qm::studio {

class CProgressDlg : public plat::appfw::Dialog {
public:
    // The dialog layout, its controls and the default caption.
    static constexpr unsigned kTemplateId = kProgressDialog;
    static constexpr int kIdMessage = 1009;
    static constexpr int kIdPercent = 1006;
    static constexpr int kIdBar = 1004;

    // `captionId` 0 takes kIdsCopyingCaption. With `throwOnCancel`, setPosition() throws the
    // framework's UserException once Cancel was pressed.
    explicit CProgressDlg(unsigned captionId = 0, bool throwOnCancel = false);
    // Destroys the window when it exists (destroyWindow()).
    ~CProgressDlg() override;

    // Disables the top-level window of `parent` (null: none) when it is enabled, and shows the
    // dialog over it, modeless. False when the dialog cannot be made; the owner is enabled
    // again then.
    bool create(QWidget* parent);
    // Gives the owner back its enabled state when it was disabled here, stops holding back the
    // other windows' input and closes the window. Harmless when the window does not exist.
    void destroyWindow();

    // Starts a segment of `size` percent at the percentage shown now; range 100, position 0.
    // A `stringId` other than 0 puts that string into the message line.
    void beginSegment(unsigned stringId = 0, int size = 100);
    // Puts `text` into the message line.
    void setMessage(const QString& text);
    // The number of steps of the segment.
    void setRange(std::int64_t range);
    // Moves to `position` of the range: recomputes the percentage, handles the pending events
    // (input to other windows is dropped), then shows the percentage. Throws UserException when
    // Cancel was pressed and the dialog throws on cancel.
    void setPosition(std::int64_t position);
    // The position and range of the segment, as last set.
    std::int64_t position() const { return m_position; }
    std::int64_t range() const { return m_range; }
    // Handles the pending events as setPosition() does, then answers whether Cancel was
    // pressed. Never throws.
    bool cancelled();

    // Handles the pending events at an update only when `every` has passed since they were last
    // handled, on the desktop's clock (plat::ui::desktop(), which tests drive by hand). Zero
    // handles them at every update.
    void setPumpInterval(std::chrono::milliseconds every);

    // The percentage shown, 0 to 100.
    int percent() const { return m_percent; }
    // Whether the window exists (between create() and destroyWindow()).
    bool exists() const { return m_exists; }

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCancel() override;
    QWidget* createCustomControl(const plat::appfw::DialogControl& control,
                                 QWidget* parent) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void computePercent();
    void pump();
    void showPercent();

    unsigned m_captionId;
    bool m_throwOnCancel;
    bool m_cancelled = false;
    bool m_exists = false;
    bool m_faceBuilt = false;
    bool m_ownerDisabled = false;
    QPointer<QWidget> m_owner;
    int m_segmentStart = 0;
    int m_segmentSize = 100;
    std::int64_t m_range = 100;
    std::int64_t m_position = 0;
    int m_percent = 0;
    std::chrono::milliseconds m_pumpEvery{0};
    bool m_pumped = false;
    std::uint64_t m_lastPump = 0; // the desktop's counter when the events were last handled
};

} // namespace qm::studio
