// SPDX-License-Identifier: MIT
// qm-pane-gallery: a frame holding the panes' widgets for a person to look at: property bars
// docked along the bottom (caption turned) and at the right (caption on top), one with a
// gripper, one floating, and a pop-up pane with its size grip and icon tabs. The bars' dialogs
// carry every pane widget: colour buttons with a swatch, a hatched one for differing values and
// one pressed open, image buttons with a picture, edits showing text and the grey placeholder,
// and the font combos. With --out it saves the screen as a PNG once everything shows and ends;
// without it, it stays open.
//
//   qm-pane-gallery --out gallery.png
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "platform/appfw/mdiframe.h"
#include "platform/appfw/resources.h"
#include "platform/gdi/imagelist.h"
#include "platform/imaging/imaging.h"
#include "studio/panes/colorbutton.h"
#include "studio/panes/dynamicdialog.h"
#include "studio/panes/fontcombo.h"
#include "studio/panes/icontab.h"
#include "studio/panes/imagebutton.h"
#include "studio/panes/notifyedit.h"
#include "studio/panes/sizingbar.h"
#include "studio/res/panedialogs.h"
#include "studio/res/resources.h"
#include "studio/data/imagecollection.h"
#include "tools/shot/savescreen.h"

namespace {

using namespace qm::panes;
using plat::appfw::DialogControl;

// A pop-up that only stays open for the button that opened it, so that one button shows the
// pressed-open face.
class StayOpenPopup : public PalettePopup {
public:
    void Open(HWND holder, QWidget*, unsigned, UINT, UINT, unsigned) override { m_holder = holder; }
    void SetCurrent(COLORREF, bool) override {}
    void SetCurrent(const QString&, bool) override {}
    void Close() override { m_holder = nullptr; }
    bool IsOpenFor(HWND holder) const override { return m_holder && m_holder == holder; }

private:
    HWND m_holder = nullptr;
};

// A picture to show in the image buttons: a leaf on a light ground.
std::shared_ptr<qm::studio::CImageEntry> leafImage()
{
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(qRgb(255, 255, 224));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(40, 150, 60));
    p.setPen(QPen(QColor(20, 90, 30), 2));
    p.drawEllipse(QRectF(6, 4, 20, 24));
    p.drawLine(QPointF(16, 8), QPointF(16, 30));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    plat::imaging::ImageDescriptor decoded;
    if (!plat::imaging::DecodeImageBytes(bytes, &decoded))
        return nullptr;
    return std::make_shared<qm::studio::CImageEntry>(QStringLiteral("leaf.png"), bytes,
                                                     std::move(decoded));
}

// A bar's dialog with the pane widgets over its layout's controls, showing sample values.
class GalleryPane : public cdxCDynamicBarDlg {
public:
    GalleryPane(unsigned templateId, PalettePopup* popup)
        : cdxCDynamicBarDlg(templateId, nullptr)
        , m_popup(popup)
    {}

protected:
    QWidget* createCustomControl(const DialogControl& control, QWidget* parent) override
    {
        auto* push = new QPushButton(parent);
        if (control.className == "CImageButton")
            m_images.push_back(new CImageButton(push, control.id,
                                                m_images.empty() ? kIconImage : kThumbnailImage));
        else
            m_colours.push_back(new CColorButton(push, control.id, 300));
        return push;
    }

    bool onInitDialog() override
    {
        const bool result = cdxCDynamicBarDlg::onInitDialog();
        const COLORREF colours[] = {RGB(200, 30, 30), RGB(255, 255, 255), RGB(30, 60, 200),
                                    RGB(0, 150, 70)};
        for (std::size_t i = 0; i < m_colours.size(); ++i) {
            CColorButton* button = m_colours[i];
            button->setPalettePopup(m_popup);
            // The second differs among the selected nodes: hatched.
            button->SetColor(colours[i % 4], i == 1, false);
            button->ShowValue(true);
        }
        // The last one is open: pressed deep.
        if (m_colours.size() > 2)
            m_colours.back()->click();
        const auto leaf = leafImage();
        for (CImageButton* button : m_images) {
            button->setPalettePopup(m_popup);
            button->SetImage(leaf.get(), false, false);
            button->ShowValue(true);
        }
        // The node texts: one as typed, the tooltip differing (the grey placeholder).
        if (auto* text = qobject_cast<QLineEdit*>(item(1046)))
            (new NotifyEdit(text))->SetText(QStringLiteral("Quillmap root node"), false);
        if (auto* tooltip = qobject_cast<QPlainTextEdit*>(item(1161)))
            (new NotifyEdit(tooltip))->SetText(QString(), true);
        if (auto* url = qobject_cast<QLineEdit*>(item(1162)))
            (new NotifyEdit(url))->SetText(QStringLiteral("https://example.org/"), false);
        if (auto* quantity = qobject_cast<QLineEdit*>(item(1067)))
            (new NotifyEdit(quantity))->SetText(QString(), true);
        if (auto* caption = qobject_cast<QLineEdit*>(item(1156)))
            caption->setText(QStringLiteral("Caption text"));
        // The font combos: the installed faces and the chosen one's sizes.
        auto* faceBox = qobject_cast<QComboBox*>(item(1186));
        auto* sizeBox = qobject_cast<QComboBox*>(item(1187));
        if (faceBox && sizeBox) {
            auto* faces = new FontNameCombo(faceBox);
            faces->Fill(0, DEFAULT_CHARSET);
            faces->SelectFace(QStringLiteral("DejaVu Sans"), DEFAULT_CHARSET);
            auto* sizes = new FontSizeCombo(sizeBox);
            sizes->Fill(0, faces->currentEntry());
            sizes->SetTwips(240);
        }
        return result;
    }

private:
    PalettePopup* m_popup;
    std::vector<CColorButton*> m_colours;
    std::vector<CImageButton*> m_images;
};

cdxCDynamicBar* addBar(plat::appfw::FrameWnd& frame, unsigned dialogId, unsigned barId,
                       const char* title, PalettePopup* popup)
{
    auto* bar = new cdxCDynamicBar(new GalleryPane(dialogId, popup));
    bar->Create(QString::fromUtf8(title), &frame, barId);
    bar->EnableDocking(Qt::AllDockWidgetAreas);
    return bar;
}

// The pop-up's layout: icon tabs filling it, the grip in its corner.
plat::appfw::DialogTemplate tabbedLayout()
{
    plat::appfw::DialogTemplate d;
    d.cx = 170;
    d.cy = 96;
    d.title = "Pop-up pane";
    DialogControl tabs =
        plat::appfw::dialogControl(DialogControl::Kind::Custom, 1300, {}, 4, 4, 162, 84);
    tabs.className = "CIconTabCtrl";
    d.controls.push_back(tabs);
    return d;
}

// A pop-up pane with its size grip and three icon tabs, the last one turned off.
class TabbedPopup : public cdxCDynamicDialog {
public:
    explicit TabbedPopup(QWidget* owner)
        : cdxCDynamicDialog(tabbedLayout(), 0, owner, kFreedomBoth,
                            kLayoutSizeIcon | kLayoutNoFlicker)
        , m_icons(16, 15)
    {
        m_icons.addMasked(qm::studio::internal::drawToolbarStrip(), RGB(192, 192, 192));
    }

protected:
    QWidget* createCustomControl(const DialogControl&, QWidget* parent) override
    {
        auto* tabs = new CIconTabCtrl(parent);
        tabs->setImageList(&m_icons);
        const char* names[] = {"Text", "Color", "Disabled"};
        const char* contents[] = {"The page of the first tab.", "The second tab's page.", ""};
        for (int i = 0; i < 3; ++i) {
            auto* page = new QLabel(QString::fromUtf8(contents[i]));
            page->resize(200, 40);
            tabs->AddTab(page, QString::fromUtf8(names[i]), i + 1);
        }
        tabs->EnableTab(2, false);
        return tabs;
    }
    bool onInitDialog() override
    {
        const bool result = cdxCDynamicDialog::onInitDialog();
        addControl(1300, LayoutMode::Stretch, LayoutMode::Stretch);
        return result;
    }

private:
    plat::gdi::ImageList m_icons;
};

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else {
            std::fprintf(stderr, "usage: qm-pane-gallery [--out FILE.png]\n");
            return 2;
        }
    }
    QApplication app(argc, argv);
    qm::studio::loadStudioResources(plat::appfw::programResources());
    StayOpenPopup popup;

    plat::appfw::MDIFrame frame;
    if (!frame.loadFrame(qm::studio::kMainFrame))
        return 1;
    frame.setGeometry(20, 30, 1180, 760);

    // Docked along the bottom: the caption runs up the left side.
    cdxCDynamicBar* node =
        addBar(frame, qm::studio::kNodePropertiesDialog, 59424, "Node Properties", &popup);
    frame.addDockWidget(Qt::BottomDockWidgetArea, node, Qt::Vertical);
    cdxCDynamicBar* caption =
        addBar(frame, qm::studio::kCaptionPropertiesDialog, 59425, "Caption Properties", &popup);
    frame.splitDockWidget(node, caption, Qt::Horizontal);
    // Docked at the right: the caption lies along the top.
    cdxCDynamicBar* global =
        addBar(frame, qm::studio::kGlobalPropertiesDialog, 59426, "Global Properties", &popup);
    frame.addDockWidget(Qt::RightDockWidgetArea, global, Qt::Horizontal);
    // A bar with a gripper and a close button instead of a caption.
    auto* gripper = new CSizingControlBarG;
    gripper->Create(QStringLiteral("Gripper"), &frame, QSize(160, 120), 59427);
    frame.addDockWidget(Qt::LeftDockWidgetArea, gripper, Qt::Horizontal);
    // Floating, with the focus inside so that its caption shows active.
    cdxCDynamicBar* floating = addBar(frame, qm::studio::kCaptionPropertiesDialog, 59428,
                                      "Floating Caption Properties", &popup);
    frame.addDockWidget(Qt::TopDockWidgetArea, floating);
    floating->setFloating(true);

    // A pop-up pane with its size grip and icon tabs, over the frame.
    TabbedPopup tabbed(&frame);
    tabbed.create();

    frame.show();
    floating->setGeometry(QRect(QPoint(420, 120), floating->sizeFor(BarMode::Floating)));
    floating->show();
    tabbed.setGeometry(QRect(QPoint(480, 330), tabbed.size() + QSize(40, 20)));
    tabbed.show();
    if (QWidget* text = floating->dialog()->item(1156)) {
        floating->activateWindow();
        text->setFocus();
    }

    if (out.empty())
        return app.exec();
    int result = 1;
    QTimer::singleShot(800, &app, [&] {
        result = qmtools::saveScreen(out) ? 0 : 1;
        app.quit();
    });
    app.exec();
    return result;
}
