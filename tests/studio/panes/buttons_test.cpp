// SPDX-License-Identifier: MIT
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>
#include <QPushButton>
#include <QTest>

#include "platform/gdi/recordingcanvas.h"
#include "platform/imaging/imaging.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/imagebutton.h"
#include "studio/data/imagecollection.h"

using namespace qm::panes;
using qm::studio::CImageEntry;

namespace {

// A pop-up that writes down what it is asked and posts what the real ones post.
class RecordingPopup : public PalettePopup {
public:
    // The calls in order, as text, so that a test can compare a whole exchange with a list of
    // strings.
    std::vector<std::string> calls;

    void Open(HWND holder, QWidget*, unsigned titleId, UINT choice, UINT closed,
              unsigned noImageCaptionId) override
    {
        // The former holder is told before its values are overwritten, as the message number to
        // use is still the one it gave. Opening again for the same holder posts nothing.
        if (m_holder && m_holder != holder)
            plat::ui::postMessage(m_holder, m_closed, 0, 0);
        m_holder = holder;
        m_choice = choice;
        m_closed = closed;
        // Message numbers are logged relative to WM_APP. "Open 300 1 2 0" reads as title 300,
        // choice message WM_APP + 1, closed message WM_APP + 2 and no caption for an empty image.
        calls.push_back("Open " + std::to_string(titleId) + " " + std::to_string(choice - WM_APP) +
                        " " + std::to_string(closed - WM_APP) + " " +
                        std::to_string(noImageCaptionId));
    }
    void SetCurrent(COLORREF colour, bool noValue) override
    {
        calls.push_back("SetCurrent " + plat::gdi::RecordingCanvas::colour(colour) +
                        (noValue ? " none" : ""));
    }
    void SetCurrent(const QString& name, bool noValue) override
    {
        calls.push_back("SetCurrent \"" + name.toStdString() + "\"" + (noValue ? " none" : ""));
    }
    void Close() override
    {
        calls.push_back("Close");
        // The holder hears of the closing through a posted message, so it still counts itself as
        // open until messages are delivered. Without a holder the call is logged and nothing is
        // posted.
        if (m_holder)
            plat::ui::postMessage(m_holder, m_closed, 0, 0);
        m_holder = nullptr;
    }
    // The first test keeps a null holder from matching a pop-up that is not open.
    bool IsOpenFor(HWND holder) const override { return m_holder && m_holder == holder; }

    void chooseColour(WPARAM newChoice, COLORREF colour)
    {
        // Posted and not sent: the button sees the choice when deliver() runs, so several choices
        // can queue up first.
        plat::ui::postMessage(m_holder, m_choice, newChoice, LPARAM(colour));
    }
    void chooseImage(bool newChoice, bool fromFile, std::shared_ptr<const CImageEntry> entry)
    {
        // The entry is moved on, so this function keeps no share of it and the message becomes its
        // holder.
        postImageChoice(m_holder, m_choice, newChoice, fromFile, std::move(entry));
    }

private:
    HWND m_holder = nullptr;
    UINT m_choice = 0;
    UINT m_closed = 0;
};

// A copy of what a notification carried, so that a test can look at it after the call has
// returned. Fields that a kind of button does not report stay zero or empty.
struct Notification {
    UINT code;
    std::uintptr_t id;
    HWND from;
    COLORREF colour;
    DWORD newChoice;
    DWORD fromFile;
    QString name;
    long useCount;
};

// The dialog the buttons live on: it keeps every notification it is sent.
class NotifiedDialog : public QWidget, public plat::ui::Window {
public:
    std::vector<Notification> seen;
    NotifiedDialog() { plat::ui::Window::create(); }
    ~NotifiedDialog() override { plat::ui::Window::destroy(); }
    LRESULT windowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // Other messages are answered with 0 and leave no trace in the list.
        if (message != WM_NOTIFY)
            return 0;
        auto* hdr = reinterpret_cast<const plat::ui::NMHDR*>(lParam);
        EXPECT_EQ(wParam, hdr->idFrom);
        Notification n{hdr->code, hdr->idFrom, hdr->hwndFrom, 0, 0, 0, {}, 0};
        // The code in the common header decides which of the two structures lParam points to.
        // Whatever is not a colour notification is read as one from an image button.
        if (hdr->code == kColorButtonNotify) {
            auto* nm = reinterpret_cast<const NMCOLORBUTTON*>(lParam);
            n.colour = nm->colour;
            n.newChoice = nm->newChoice;
        } else {
            auto* nm = reinterpret_cast<const NMIMAGEBUTTON*>(lParam);
            n.newChoice = nm->newChoice;
            n.fromFile = nm->fromFile;
            // Copies the string itself, since the structure holds just a pointer to it.
            n.name = *nm->name;
            n.useCount = nm->useCount;
        }
        seen.push_back(n);
        return 1;
    }
};

// Builds an entry from real PNG bytes that go through the decoder. PNG keeps colours exactly, so a
// test can look for the fill colour in what a button draws.
std::shared_ptr<CImageEntry> imageEntry(const QString& name, QRgb colour)
{
    QImage img(8, 6, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(img);
    plat::imaging::ImageDescriptor image;
    EXPECT_TRUE(plat::imaging::DecodeImageBytes(bytes, &image));
    return std::make_shared<CImageEntry>(name, bytes, std::move(image));
}

// Posted messages take effect here, so tests call this between a choice or a closing and the
// checks on it.
void deliver()
{
    QCoreApplication::processEvents();
}

} // namespace

TEST(ColorButton, OpensItsPopupAndNotifiesOncePerChoice)
{
    RecordingPopup popup; // outlives the buttons
    NotifiedDialog dialog;
    auto* push = new QPushButton(&dialog);
    auto* button = new CColorButton(push, 1170, 300);
    button->setPalettePopup(&popup);
    button->SetColor(RGB(1, 2, 3), false, true); // closed: the pop-up is not told
    EXPECT_TRUE(popup.calls.empty());

    // The click opens the pop-up first and then marks the current colour in it: RGB(1, 2, 3) shows
    // up as 010203.
    QTest::mouseClick(push, Qt::LeftButton);
    EXPECT_TRUE(button->isOpen());
    EXPECT_EQ(popup.calls, (std::vector<std::string>{"Open 300 1 2 0", "SetCurrent 010203"}));

    // Both choices are queued before either is handled. They must arrive in order as two
    // notifications, and the button ends up with the second colour.
    popup.chooseColour(1, RGB(255, 0, 0));
    popup.chooseColour(0, RGB(0, 255, 0)); // dragged on to a further cell
    deliver();
    ASSERT_EQ(dialog.seen.size(), 2u);
    EXPECT_EQ(dialog.seen[0].code, kColorButtonNotify);
    EXPECT_EQ(dialog.seen[0].id, 1170u);
    EXPECT_EQ(dialog.seen[0].from, button->hwnd());
    EXPECT_EQ(dialog.seen[0].colour, RGB(255, 0, 0));
    EXPECT_EQ(dialog.seen[0].newChoice, 1u);
    EXPECT_EQ(dialog.seen[1].colour, RGB(0, 255, 0));
    EXPECT_EQ(dialog.seen[1].newChoice, 0u);
    EXPECT_EQ(button->color(), RGB(0, 255, 0));
    EXPECT_FALSE(button->differs());

    popup.calls.clear();
    button->SetColor(RGB(9, 9, 9), true, true); // open: told, and told the nodes differ
    // With the last argument false the pop-up is not told, even though it is open. The log
    // therefore holds a single line, whose "none" comes from the second argument being true.
    button->SetColor(RGB(9, 9, 9), true, false);
    EXPECT_EQ(popup.calls, std::vector<std::string>{"SetCurrent 090909 none"});

    // A second click closes the pop-up and raises the button.
    popup.calls.clear();
    QTest::mouseClick(push, Qt::LeftButton);
    // The click calls Close(), and the button goes up when the posted closed message is delivered.
    // Closing is not a choice, so the dialog still has two notifications.
    deliver();
    EXPECT_FALSE(button->isOpen());
    EXPECT_EQ(popup.calls, std::vector<std::string>{"Close"});
    EXPECT_FALSE(popup.IsOpenFor(button->hwnd()));
    EXPECT_EQ(dialog.seen.size(), 2u);
}

TEST(ColorButton, WithoutAPopupAClickLeavesTheButtonRaised)
{
    NotifiedDialog dialog;
    auto* push = new QPushButton(&dialog);
    auto* button = new CColorButton(push, 1171, 251);
    // The case needs a frame without a pop-up; one left set by another test would be opened by the
    // click.
    ASSERT_EQ(framePalettePopup(PaletteKind::Color), nullptr);
    QTest::mouseClick(push, Qt::LeftButton);
    EXPECT_FALSE(button->isOpen());

    // The frame's pop-up serves every button; opening it for a second one closes the first.
    RecordingPopup popup;
    setFramePalettePopup(PaletteKind::Color, &popup);
    auto* other = new CColorButton(new QPushButton(&dialog), 1172, 252);
    button->click();
    other->click();
    // Opening for the second button posts a closed message to the first, which is down until that
    // message has been handled.
    deliver();
    EXPECT_FALSE(button->isOpen());
    EXPECT_TRUE(other->isOpen());
    EXPECT_TRUE(popup.IsOpenFor(other->hwnd()));
    // The pointer outlives this test while the pop-up does not, so it is cleared.
    setFramePalettePopup(PaletteKind::Color, nullptr);
}

TEST(ImageButton, OpensByKindAndKeepsItsImageWhenTheEntryGoes)
{
    struct Kind {
        int kind;
        const char* open;
    };
    // The line expected on opening differs by kind in the title and in the caption for an empty
    // image, while the message numbers, WM_APP + 3 and WM_APP + 4, are the same.
    for (const Kind& k : {Kind{kIconImage, "Open 20067 3 4 20076"},
                          Kind{kThumbnailImage, "Open 20066 3 4 20075"}}) {
        RecordingPopup popup;
        NotifiedDialog dialog;
        auto* push = new QPushButton(&dialog);
        push->resize(40, 30);
        auto* button = new CImageButton(push, 1175, k.kind);
        button->setPalettePopup(&popup);
        button->click();
        EXPECT_EQ(popup.calls, std::vector<std::string>{k.open}) << k.kind; // no name to mark
        // The second click closes the pop-up again, so that the image below is set on a closed
        // button and the next click starts afresh.
        button->click();
        deliver();

        std::shared_ptr<CImageEntry> entry =
            imageEntry(QStringLiteral("/p/leaf.png"), qRgb(0, 0, 255));
        button->SetImage(entry.get(), false, false);
        popup.calls.clear();
        button->click();
        // Now that the button has a name, opening is followed by a call that marks it.
        EXPECT_EQ(popup.calls, (std::vector<std::string>{k.open, "SetCurrent \"/p/leaf.png\""}));

        std::shared_ptr<CImageEntry> chosen =
            imageEntry(QStringLiteral("/p/stone.png"), qRgb(255, 0, 0));
        popup.chooseImage(true, true, chosen);
        chosen.reset(); // only the message holds it now
        deliver();
        ASSERT_EQ(dialog.seen.size(), 1u);
        EXPECT_EQ(dialog.seen[0].code, kImageButtonNotify);
        EXPECT_EQ(dialog.seen[0].newChoice, 1u);
        EXPECT_EQ(dialog.seen[0].fromFile, 1u);
        EXPECT_EQ(dialog.seen[0].name, QStringLiteral("/p/stone.png"));
        // A count of 0 comes from the chosen entry, so the notification passes it on as it is.
        EXPECT_EQ(dialog.seen[0].useCount, 0);
        EXPECT_EQ(button->imageName(), QStringLiteral("/p/stone.png"));

        // The entry is gone; the button still draws its picture (no use after free).
        button->ShowValue(true);
        const QImage face = push->grab().toImage();
        // The middle of the 40 by 30 button shows the red of the chosen image, not the blue one
        // set before.
        EXPECT_EQ(face.pixelColor(20, 15), QColor(255, 0, 0));

        // A null entry clears the button: the dialog gets an empty name and the picture goes.
        popup.chooseImage(true, false, nullptr); // No Image
        deliver();
        ASSERT_EQ(dialog.seen.size(), 2u);
        EXPECT_EQ(dialog.seen[1].name, QString());
        EXPECT_FALSE(button->hasPicture());

        // A choice still queued when the button goes is freed with it.
        popup.chooseImage(false, false, entry);
        // Deleting the push button takes its image button along while the choice is still queued.
        // A count of 1 afterwards means that the share held by the queued message was given up and
        // just the local one is left.
        delete push;
        deliver();
        EXPECT_EQ(entry.use_count(), 1);
    }
}

TEST(PaletteButtons, DrawingRows)
{
    RecordingPopup popup;
    QWidget dialog;
    auto* colourPush = new QPushButton(QStringLiteral("&Fill"), &dialog);
    auto* colour = new CColorButton(colourPush, 1, 300);
    auto* imagePush = new QPushButton(&dialog);
    auto* image = new CImageButton(imagePush, 2, kIconImage);
    std::shared_ptr<CImageEntry> entry = imageEntry(QStringLiteral("i.png"), qRgb(0, 0, 0));
    // The local entry is dropped right after this, so the last row has to draw from what the
    // button kept.
    image->SetImage(entry.get(), false, false);
    entry.reset();
    colour->setPalettePopup(&popup);

    // The rows run in order on the same buttons and their state adds up. The swatch turned on in
    // the third row lasts, and the open row is still hatched because the row before set the colour
    // as differing. Moving a row changes what it expects.
    struct Row {
        const char* name;
        std::function<void()> setUp;
        PaletteButton* button;
        bool selected, enabled;
        std::vector<std::string> calls;
    };
    // Shared by the rows that draw the caption unshifted and enabled. The pushed row moves it by
    // one pixel each way, and the disabled one draws it in 808080.
    const std::string caption = "DrawText \"&Fill\" [0,0,40,20] fmt=0x25 fg=000000";
    // Fills and frames are logged by their edges, the stretched picture by position and size. In a
    // 40 by 20 button an inset of 2 gives the swatch [2,2,38,18] and the picture [2,2,36,16], the
    // same area in both cases.
    const Row rows[] = {
        {"no value: the frame alone",
         [&] { colour->SetColor(RGB(255, 0, 0), false, false); },
         colour,
         false,
         true,
         {"FrameControl [0,0,40,20] push", caption}},
        {"pushed, caption shifted",
         [&] {},
         colour,
         true,
         true,
         {"FrameControl [0,0,40,20] push pushed",
          "DrawText \"&Fill\" [1,1,41,21] fmt=0x25 fg=000000"}},
        {"swatch",
         [&] { colour->ShowValue(true); },
         colour,
         false,
         true,
         {"FrameControl [0,0,40,20] push", "FillRect [2,2,38,18] brush=FF0000", caption}},
        {"differs: hatched",
         [&] { colour->SetColor(RGB(255, 0, 0), true, false); },
         colour,
         false,
         false,
         {"FrameControl [0,0,40,20] push", "Rectangle [2,2,38,18] pen=solid/0/000000 brush=hatch5",
          "DrawText \"&Fill\" [0,0,40,20] fmt=0x25 fg=808080"}},
        {"open: sunk deep",
         [&] { colour->click(); },
         colour,
         false,
         true,
         {"FillRect [0,0,40,20] brush=000000", "FillRect [2,2,38,18] brush=FFFFFF",
          "FillRect [3,3,37,17] brush=D4D0C8",
          "Rectangle [3,3,37,17] pen=solid/0/000000 brush=hatch5", caption}},
        {"picture stretched",
         [&] { image->ShowValue(true); },
         image,
         false,
         true,
         {"FrameControl [0,0,40,20] push", "StretchBlt [2,2,36,16] <- 8x6 [0,0,8,6] SRCCOPY"}},
    };
    for (const Row& row : rows) {
        row.setUp();
        // A new canvas for each row, so that its log holds the calls of this drawing alone.
        plat::gdi::RecordingCanvas rec;
        // Selected and enabled come from the row and not from the push button, so a pressed or
        // disabled face can be drawn without bringing the widget into that state.
        row.button->drawFace(rec, RECT{0, 0, 40, 20}, row.selected, row.enabled);
        EXPECT_EQ(rec.calls(), row.calls) << row.name;
    }
}
