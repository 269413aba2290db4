// SPDX-License-Identifier: MIT
// The standard colour, font and picture pages on objects with and without a property map.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QWidget>

#include "platform/ole/dialogs.h"
#include "platform/ole/embedding.h"
#include "tests/platform/ole/pagetarget.h"
#include "tests/platform/scratch.h"

using pagetest::MappedTarget;
using pagetest::Target;
using plat::com::Bstr;
using plat::com::ComPtr;

namespace {

using Log = std::vector<std::string>;

// The statuses a page tells its site.
class RecordingSite final : public plat::com::Object<RecordingSite, IPropertyPageSite> {
public:
    std::vector<DWORD> statuses;
    // Records the flags in order, so a test sees both how often the page reported and what it
    // said.
    HRESULT OnStatusChange(DWORD flags) override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override { return *locale = 1033, S_OK; }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return S_FALSE; }
};

// A standard page shown in a widget of the test's, over `objects`.
class HostedPage {
public:
    // Follows the order a frame uses: site, objects, page information, then activation in a
    // rectangle of the size the page asked for. The page is made directly, so no class has to be
    // registered.
    HostedPage(const CLSID& clsid, std::vector<IUnknown*> objects)
    {
        EXPECT_EQ(plat::ole::createStockPage(clsid, IPropertyPage::iid, page.putVoid()), S_OK);
        page->SetPageSite(site.get());
        page->SetObjects(ULONG(objects.size()), objects.data());
        PROPPAGEINFO info;
        page->GetPageInfo(&info);
        RECT r{0, 0, info.size.cx, info.size.cy};
        EXPECT_EQ(page->Activate(&parent, &r, TRUE), S_OK);
        EXPECT_EQ(page->Show(SW_SHOW), S_OK);
    }
    // Undoes the constructor in the order a frame closes a page, while the parent widget and the
    // site still exist.
    ~HostedPage()
    {
        page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }

    template <class T>
    T* find(const char* name) const
    {
        // Looks the control up by type and object name. A missing one is reported by name and null
        // is returned, which the callers here do not check for.
        T* w = parent.findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    QStringList properties() const
    {
        QStringList names;
        auto* list = find<QListWidget>("properties");
        for (int i = 0; i < list->count(); ++i)
            names << list->item(i)->text();
        return names;
    }
    // Picks the entry named `name` of the colour list.
    void pickColour(const char* name) const
    {
        // The whole text has to match, so a longer name that contains this one is not picked.
        // Making the entry current stands in for the user's click and counts as an edit when the
        // selection changes.
        auto* colours = find<QListWidget>("colours");
        auto found = colours->findItems(QString::fromLatin1(name), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        colours->setCurrentItem(found.front());
    }

    // Members are destroyed in reverse order: the page goes first, then the site it was given, and
    // the parent widget last.
    QWidget parent;
    ComPtr<RecordingSite> site = plat::com::makeObject<RecordingSite>();
    ComPtr<IPropertyPage> page;
};

class StockPageTest : public testing::Test {
protected:
    // Stands in for the real dialogs, which would block the test: messages are recorded, and the
    // next colour or file is set beforehand. It must be declared before m_use, which holds its
    // address and is destroyed first.
    plat::ole::RecordingDialogServices m_dialogs;
    plat::ole::DialogServicesOverride m_use{&m_dialogs};
};

// The map is what brings in TintColor, which is not a stock property. Two objects are edited
// together: the first supplies the values shown, and Apply writes to both.
TEST_F(StockPageTest, ColourPageListsTheMapsColoursAndWritesOnlyTheEditedOneToEveryObject)
{
    ComPtr<MappedTarget> first = plat::com::makeObject<MappedTarget>();
    ComPtr<MappedTarget> second = plat::com::makeObject<MappedTarget>();
    HostedPage hosted(CLSID_StockColorPage, {first->identity(), second->identity()});
    EXPECT_EQ(hosted.properties(),
              (QStringList{QStringLiteral("BackColor"), QStringLiteral("ForeColor"),
                           QStringLiteral("TintColor")}));

    // The first object's values are shown: TintColor 0x00FF00 is the list's "Lime".
    hosted.find<QListWidget>("properties")->setCurrentRow(2);
    EXPECT_EQ(hosted.find<QListWidget>("colours")->currentItem()->text(), QStringLiteral("Lime"));
    // Moving between properties also changes the colour selection, but that must not count as an
    // edit or reach the site.
    EXPECT_EQ(hosted.page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(hosted.site->statuses.empty());

    hosted.pickColour("Navy");
    EXPECT_EQ(hosted.page->IsPageDirty(), S_OK);
    // One report only, with the dirty flag (1) and the validate flag (2) together.
    EXPECT_EQ(hosted.site->statuses, std::vector<DWORD>{3});
    ASSERT_EQ(hosted.page->Apply(), S_OK);
    // OLE_COLOR keeps red in the lowest byte and blue in the third, so navy, with blue at 0x80, is
    // 00800000. The two colours that were not edited are not written.
    EXPECT_EQ(first->puts, Log{"TintColor 00800000"});
    EXPECT_EQ(second->puts, Log{"TintColor 00800000"});
    EXPECT_EQ(hosted.page->IsPageDirty(), S_FALSE);
}

// Without a map the page looks for stock property identifiers, so TintColor, whose identifier is
// 7, is left out. A set high bit in a colour means that the low part is a system colour index,
// here 8.
TEST_F(StockPageTest, ColourPageWithoutAMapShowsTheStockColoursTheObjectHas)
{
    ComPtr<Target> target = plat::com::makeObject<Target>();
    HostedPage hosted(CLSID_StockColorPage, {target->identity()});
    EXPECT_EQ(hosted.properties(),
              (QStringList{QStringLiteral("BackColor"), QStringLiteral("ForeColor")}));
    hosted.find<QListWidget>("properties")->setCurrentRow(1);
    EXPECT_EQ(hosted.find<QListWidget>("colours")->currentItem()->text(),
              QStringLiteral("Window Text")); // 0x80000008

    // A colour of the colour dialog is written as plain RGB.
    m_dialogs.nextColor = QColor(1, 2, 3);
    hosted.find<QPushButton>("custom")->click();
    ASSERT_EQ(hosted.page->Apply(), S_OK);
    EXPECT_EQ(target->puts, Log{"ForeColor 00030201"});
}

TEST_F(StockPageTest, AFailedPutShowsItsErrorAndKeepsThePageDirty)
{
    ComPtr<Target> target = plat::com::makeObject<Target>();
    target->refuse = "BackColor";
    HostedPage hosted(CLSID_StockColorPage, {target->identity()});
    // No property is chosen first: the page starts on its first one, BackColor, which is the one
    // refused.
    hosted.pickColour("Red");

    EXPECT_EQ(hosted.page->Apply(), E_INVALIDARG);
    // ASSERT stops the test here if there is no message, since the next lines index the first one.
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(m_dialogs.messages[0].text, QStringLiteral("Value refused"));
    EXPECT_EQ(hosted.page->IsPageDirty(), S_OK);
    // The error stays for the caller of Apply.
    plat::com::ErrorRecord e;
    ASSERT_TRUE(plat::com::takeErrorInfo(e));
    EXPECT_EQ(e.description.view(), u"Value refused");

    target->refuse.clear();
    // The edit is still pending, so Apply succeeds without picking the colour again. The target
    // logs only puts it accepts, so there is a single entry.
    EXPECT_EQ(hosted.page->Apply(), S_OK);
    EXPECT_EQ(target->puts, Log{"BackColor 000000FF"});
}

TEST_F(StockPageTest, FontPagePutsAnEditedCloneAndKeepsWhatItDoesNotEdit)
{
    ComPtr<Target> target = plat::com::makeObject<Target>();
    FONTDESC d;
    d.lpstrName = u"Arial";
    // CY counts ten-thousandths, so 100000 is the 10 points shown in the size box; the 12.5 typed
    // below becomes 125000.
    d.cySize = CY{100000};
    // The test does not touch this through the page; it is there to show that the value is carried
    // over to the new font.
    d.sCharset = 2;
    ASSERT_EQ(plat::ole::OleCreateFontIndirect(d, IFontDisp::iid, target->font.putVoid()), S_OK);
    // A second reference keeps the first font alive once Apply has replaced it in the target, so
    // the two can be compared.
    ComPtr<IFontDisp> original = target->font;
    HostedPage hosted(CLSID_StockFontPage, {target->identity()});
    EXPECT_EQ(hosted.properties(), QStringList{QStringLiteral("Font")});
    EXPECT_EQ(hosted.find<QComboBox>("name")->currentText(), QStringLiteral("Arial"));
    EXPECT_EQ(hosted.find<QComboBox>("size")->currentText(), QStringLiteral("10"));
    EXPECT_EQ(hosted.page->IsPageDirty(), S_FALSE);

    hosted.find<QCheckBox>("bold")->click();
    hosted.find<QComboBox>("size")->setCurrentText(QStringLiteral("12.5"));
    ASSERT_EQ(hosted.page->Apply(), S_OK);
    ASSERT_EQ(target->puts, Log{"Font"});
    ASSERT_NE(target->font.get(), original.get());
    ComPtr<IFont> edited = target->font.as<IFont>();
    BOOL bold = FALSE;
    CY size;
    SHORT charset = 0;
    Bstr name;
    edited->get_Bold(&bold);
    edited->get_Size(&size);
    edited->get_Charset(&charset);
    edited->get_Name(&name);
    EXPECT_TRUE(bold);
    EXPECT_EQ(size.int64, 125000);
    EXPECT_EQ(charset, 2);
    EXPECT_EQ(name.view(), u"Arial");
    // The font the object handed out must stay as it was, since others may hold it; the edits went
    // to a different object.
    original.as<IFont>()->get_Bold(&bold);
    EXPECT_FALSE(bold);
}

TEST_F(StockPageTest, PicturePageLoadsAFileClearsAndRefusesWhatIsNoPicture)
{
    qmtest::ScratchDir dir;
    const std::string png = (dir.path() / "icon.png").string();
    const std::string text = (dir.path() / "notes.txt").string();
    // Width and height differ, so the width check below would notice if the two were swapped.
    QImage image(20, 10, QImage::Format_ARGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    {
        std::ofstream(text) << "not a picture";
    }

    ComPtr<Target> target = plat::com::makeObject<Target>();
    HostedPage hosted(CLSID_StockPicturePage, {target->identity()});
    EXPECT_EQ(hosted.properties(), QStringList{QStringLiteral("MouseIcon")});

    // The text file is refused when it is chosen, not at Apply: a message appears and the page
    // stays clean.
    m_dialogs.nextFile = QString::fromStdString(text);
    hosted.find<QPushButton>("browse")->click();
    ASSERT_EQ(m_dialogs.messages.size(), 1u);
    EXPECT_EQ(m_dialogs.messages[0].text, QStringLiteral("Invalid picture"));
    EXPECT_EQ(hosted.page->IsPageDirty(), S_FALSE);

    m_dialogs.nextFile = QString::fromStdString(png);
    hosted.find<QPushButton>("browse")->click();
    EXPECT_FALSE(hosted.find<QLabel>("preview")->pixmap().isNull());
    ASSERT_EQ(hosted.page->Apply(), S_OK);
    ASSERT_EQ(target->puts, Log{"MouseIcon picture"});
    OLE_XSIZE_HIMETRIC width = 0;
    target->icon.as<IPicture>()->get_Width(&width);
    // Pictures give their size in HIMETRIC units, so the 20 pixels are converted for the
    // comparison.
    EXPECT_EQ(width, plat::ole::pixelsToHimetric(20));

    // Clearing is an edit like any other: it waits for Apply, which then puts a null picture and
    // empties the property.
    hosted.find<QPushButton>("clear")->click();
    ASSERT_EQ(hosted.page->Apply(), S_OK);
    EXPECT_EQ(target->puts, (Log{"MouseIcon picture", "MouseIcon none"}));
    EXPECT_FALSE(target->icon);
}

} // namespace
