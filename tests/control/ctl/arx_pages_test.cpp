// SPDX-License-Identifier: MIT
// The control's property pages (General and Style) on a real control, the pages it names, its
// property frame and its about box.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include "control/arbrix/resources.h"
#include "control/ctl/proppages/aboutdialog.h"
#include "control/ctl/proppages/generalpage.h"
#include "control/ctl/proppages/stylepage.h"
#include "platform/com/classfactory.h"
#include "platform/ole/dialogs.h"
#include "platform/ole/propertyframe.h"
#include "platform/ole/stdpages.h"
#include "platform/registry/registry.h"
#include "tests/control/ctl/arxfixture.h"
#include "tests/platform/scratch.h"

namespace arbrix::test {
namespace {

using plat::com::Bstr;
using plat::com::ComPtr;
using plat::com::Variant;

constexpr HRESULT kNotNumeric = HRESULT(0x8004200D);
constexpr HRESULT kInvalidValue = HRESULT(0x80042009);

// The control's dispatch face seen through a recorder: every put is logged by property name
// before it reaches the control. It answers IArX with the control's own, as a host's wrapper
// of the control would.
class DispatchSpy final : public plat::com::Object<DispatchSpy, IDispatch> {
public:
    explicit DispatchSpy(ArX* control)
        : m_control(control)
        , m_target(m_control.as<IDispatch>())
    {}

    std::vector<std::string> puts;

    HRESULT GetTypeInfoCount(UINT* count) override { return m_target->GetTypeInfoCount(count); }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override
    {
        return m_target->GetTypeInfo(index, lcid, info);
    }
    HRESULT GetIDsOfNames(REFIID riid, const DISPIDNAME* names, UINT count, LCID lcid,
                          DISPID* ids) override
    {
        return m_target->GetIDsOfNames(riid, names, count, lcid, ids);
    }
    HRESULT Invoke(DISPID dispid, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                   Variant* result, EXCEPINFO* excepInfo, UINT* argErr) override
    {
        if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
            const plat::com::DispEntry* e = kArXTable.find(dispid, flags);
            puts.push_back(e ? std::string(e->name.begin(), e->name.end()) : "?");
        }
        return m_target->Invoke(dispid, riid, lcid, flags, params, result, excepInfo, argErr);
    }

protected:
    HRESULT queryExtra(REFIID riid, void** ppv) override
    {
        return riid == IID_IArX ? m_control->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }

private:
    ComPtr<ArX> m_control;
    ComPtr<IDispatch> m_target;
};

// The statuses a page tells its site.
class RecordingSite final : public plat::com::Object<RecordingSite, IPropertyPageSite> {
public:
    std::vector<DWORD> statuses;
    HRESULT OnStatusChange(DWORD flags) override
    {
        statuses.push_back(flags);
        return S_OK;
    }
    HRESULT GetLocaleID(LCID* locale) override { return *locale = 1033, S_OK; }
    HRESULT GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    HRESULT TranslateAccelerator(QKeyEvent*) override { return S_FALSE; }
};

// A container's site that may show a property frame of its own.
class FrameSite final : public plat::com::Object<FrameSite, IOleClientSite, IPropertyFrameSite> {
public:
    HRESULT answer = E_NOTIMPL;
    int frameRequests = 0;
    HRESULT SaveObject() override { return S_OK; }
    HRESULT ShowObject() override { return S_OK; }
    HRESULT RequestNewObjectLayout() override { return S_OK; }
    HRESULT ShowPropertyFrame() override
    {
        ++frameRequests;
        return answer;
    }
};

// Runs `inspect` on the modal dialog once its loop runs, then lets the dialog go on; closes any
// visible dialog when there is no modal one, so a test never waits on a dialog.
void whenModal(std::function<void(QWidget*)> inspect)
{
    QTimer::singleShot(0, [inspect] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            inspect(modal);
            return;
        }
        ADD_FAILURE() << "no modal dialog";
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                d->reject();
    });
}

std::string text(const Variant& v)
{
    Variant s;
    if (FAILED(plat::com::VariantChangeType(&s, v, 0, VT_BSTR)))
        return "?";
    return s.bstrVal.toUtf8();
}

class ArXPages : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_control);
        m_classes.add(CLSID_ArPropGeneral, &plat::com::createInstance<ArPropGeneral>);
        m_classes.add(CLSID_ArPropStyle, &plat::com::createInstance<ArPropStyle>);
    }
    void TearDown() override
    {
        for (const ComPtr<IPropertyPage>& page : m_hosted) {
            page->Deactivate();
            page->SetObjects(0, nullptr);
            page->SetPageSite(nullptr);
        }
        m_hosted.clear();
        m_events.reset();
    }

    // A page of class Page over `objects` (the control when none), activated and shown.
    template <class Page>
    ComPtr<Page> host(std::vector<IUnknown*> objects = {})
    {
        if (objects.empty())
            objects.push_back(m_control->identity());
        ComPtr<Page> page = plat::com::makeObject<Page>();
        page->SetPageSite(m_site.get());
        page->SetObjects(ULONG(objects.size()), objects.data());
        PROPPAGEINFO info;
        page->GetPageInfo(&info);
        RECT r{0, 0, info.size.cx, info.size.cy};
        EXPECT_EQ(page->Activate(&m_parent, &r, TRUE), S_OK);
        EXPECT_EQ(page->Show(SW_SHOW), S_OK);
        m_hosted.push_back(ComPtr<IPropertyPage>(page.get()));
        return page;
    }

    Variant get(std::u16string_view name)
    {
        DISPID id = DISPID_UNKNOWN;
        DISPIDNAME n = name.data();
        m_control->GetIDsOfNames(GUID_NULL, &n, 1, 0, &id);
        Variant v;
        EXPECT_EQ(plat::com::callDispatch(m_control.as<IDispatch>().get(), id, DISPATCH_PROPERTYGET,
                                          {}, &v),
                  S_OK);
        return v;
    }

    static QComboBox* list(ArPropGeneral* page, int id)
    {
        return static_cast<QComboBox*>(page->item(id));
    }
    static QLineEdit* edit(ArPropGeneral* page, int id)
    {
        return static_cast<QLineEdit*>(page->item(id));
    }

    qmtest::ScratchDir m_scratch;
    ComponentClasses m_classes;
    ComPtr<ArX> m_control = makeControl();
    std::optional<EventLog> m_events{std::in_place, m_control->identity()};
    ComPtr<RecordingSite> m_site = plat::com::makeObject<RecordingSite>();
    plat::ole::RecordingDialogServices m_dialogs;
    plat::ole::DialogServicesOverride m_useDialogs{&m_dialogs};
    QWidget m_parent;
    std::vector<ComPtr<IPropertyPage>> m_hosted;
};

TEST_F(ArXPages, PagesAndWhatTheyEditFollowThePropertyMap)
{
    CAUUID pages;
    ASSERT_EQ(m_control->GetPages(&pages), S_OK);
    const std::vector<CLSID> got(pages.pElems, pages.pElems + pages.cElems);
    plat::ole::CoTaskMemFree(pages.pElems);
    EXPECT_EQ(got, (std::vector<CLSID>{CLSID_ArPropGeneral, CLSID_ArPropStyle, CLSID_StockColorPage,
                                       CLSID_StockFontPage, CLSID_StockPicturePage}));

    auto names = [&](const CLSID& page) {
        std::vector<PAGEDPROPERTY> properties;
        m_control->GetPageProperties(page, &properties);
        std::vector<std::string> out;
        for (const PAGEDPROPERTY& p : properties)
            out.push_back(p.name.toUtf8() + " " + std::to_string(p.dispid));
        return out;
    };
    EXPECT_EQ(names(CLSID_StockColorPage),
              (std::vector<std::string>{"BackColor -501", "FillColor -510", "ForeColor -513",
                                        "QuantityColor 146"}));
    EXPECT_EQ(names(CLSID_StockFontPage), std::vector<std::string>{"Font -512"});
    EXPECT_EQ(names(CLSID_StockPicturePage), std::vector<std::string>{"MouseIcon -522"});
    EXPECT_EQ(names(CLSID_ArPropStyle), std::vector<std::string>{"Style 136"});
    EXPECT_EQ(names(CLSID_ArPropGeneral).size(), 30u);
}

TEST_F(ArXPages, StylePageWithTextIconAndLinksGives19)
{
    auto page = host<ArPropStyle>();
    // The control's 1047: Text, Icon, PlusMinus, Links and Highlighting.
    std::vector<int> checked;
    for (const StyleBox& s : kStyleBoxes)
        if (static_cast<QCheckBox*>(page->item(s.id))->isChecked())
            checked.push_back(s.id);
    EXPECT_EQ(checked, (std::vector<int>{1224, 1225, 1226, 1233, 1232}));
    EXPECT_EQ(static_cast<QCheckBox*>(page->item(1232))->text(), QStringLiteral("Hightlighting"));

    for (int id : {1226, 1232})
        static_cast<QCheckBox*>(page->item(id))->click();
    EXPECT_EQ(m_site->statuses, std::vector<DWORD>{3}); // told once, when it became dirty
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(get(u"Style").lVal, 19);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(m_site->statuses, std::vector<DWORD>{3}); // clean without telling the site
}

TEST_F(ArXPages, GeneralPageShowsTheControlAndReadsItAgainOnShowAndHide)
{
    m_control->put_LinkShape(arAlwaysLines);
    m_control->put_AnimationSpeed(2.5);
    m_control->put_PathSeparator(Bstr(u"/"));
    auto page = host<ArPropGeneral>();

    EXPECT_EQ(list(page.get(), idUIMode)->currentText(), QStringLiteral("Windows UI compatible"));
    EXPECT_EQ(list(page.get(), idLinkShape)->currentIndex(), 1);
    EXPECT_EQ(list(page.get(), idLayoutStyle)->currentText(), QStringLiteral("Radial"));
    EXPECT_EQ(edit(page.get(), idAnimationSpeed)->text(), QStringLiteral("2.5000"));
    EXPECT_EQ(edit(page.get(), idLayoutFraction)->text(), QStringLiteral("1.0000"));
    EXPECT_EQ(edit(page.get(), idPathSeparator)->text(), QStringLiteral("/"));
    EXPECT_TRUE(static_cast<QCheckBox*>(page->item(idToolTips))->isChecked());
    // Radial is a fixed layout: its fraction and orientation are not to be edited.
    EXPECT_FALSE(edit(page.get(), idLayoutFraction)->isEnabled());
    EXPECT_FALSE(edit(page.get(), idLayoutOrientation)->isEnabled());
    EXPECT_EQ(list(page.get(), idOLEDropMode)->itemText(1),
              QStringLiteral("Accepts an Drag/Drop operation under programmatic control"));
    EXPECT_EQ(list(page.get(), idOLEDragMode)->itemText(0),
              QStringLiteral("Initialize Drag/Drop programatically"));
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // Unapplied edits give way to the control's values whenever the page is hidden or shown.
    edit(page.get(), idAnimationSpeed)->setText(QStringLiteral("9"));
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    page->Show(SW_HIDE);
    EXPECT_EQ(edit(page.get(), idAnimationSpeed)->text(), QStringLiteral("2.5000"));
}

TEST_F(ArXPages, CustomAppliesPointer99WhichShowsNoItemWhile16ShowsCustom)
{
    auto page = host<ArPropGeneral>();
    QComboBox* pointers = list(page.get(), idMousePointer);
    QTest::keyClick(pointers, Qt::Key_End);
    EXPECT_EQ(pointers->currentText(), QStringLiteral("Custom"));
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(get(u"MousePointer").lVal, arCustom);

    // Read back, 99 has no item: the list is left without selection, and an apply keeps 99.
    page->Show(SW_SHOW);
    EXPECT_EQ(pointers->currentIndex(), -1);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(get(u"MousePointer").lVal, arCustom);
    // 16 is the index of "Custom".
    m_control->put_MousePointer(16);
    page->Show(SW_SHOW);
    EXPECT_EQ(pointers->currentIndex(), 16);
    EXPECT_EQ(pointers->currentText(), QStringLiteral("Custom"));
}

// What the AnimationSpeed box may hold: the whole text must be a number.
TEST_F(ArXPages, AnimationSpeedTextsAreNumbersOrRefused)
{
    struct Row {
        const char* text;
        HRESULT answer;
        const char* message; // the error box's text; "" for none
        double speed;        // AnimationSpeed afterwards
    };
    const Row rows[] = {
        {"0.25", S_OK, "", 0.25},
        {" 3", S_OK, "", 3.0}, // leading blanks are skipped, as strtod does
        {"1.5x", kNotNumeric, "A numeric value is required for this property", 1.0},
        {"2 ", kNotNumeric, "A numeric value is required for this property", 1.0},
        {"1e999", kNotNumeric, "A numeric value is required for this property", 1.0},
        // Empty reads as 0, which the control refuses.
        {"", kInvalidValue, "Invalid property value", 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        m_control->put_AnimationSpeed(1.0);
        m_control->put_LinkStyle(arSolid);
        m_control->put_PathSeparator(Bstr(u"\\"));
        m_dialogs.messages.clear();
        auto page = host<ArPropGeneral>();
        list(page.get(), idLinkStyle)->setCurrentIndex(arDotted);
        edit(page.get(), idPathSeparator)->setText(QStringLiteral("|"));
        edit(page.get(), idAnimationSpeed)->setText(QString::fromLatin1(r.text));

        EXPECT_EQ(page->Apply(), r.answer);
        // The error information of a failure is there for the caller of Apply.
        plat::com::ErrorRecord e;
        EXPECT_EQ(plat::com::takeErrorInfo(e), FAILED(r.answer));
        EXPECT_EQ(get(u"AnimationSpeed").dblVal, r.speed);
        // The lists come before the speed, the path separator after it.
        EXPECT_EQ(get(u"LinkStyle").lVal, arDotted);
        EXPECT_EQ(text(get(u"PathSeparator")), SUCCEEDED(r.answer) ? "|" : "\\");
        if (SUCCEEDED(r.answer)) {
            EXPECT_TRUE(m_dialogs.messages.empty());
            EXPECT_EQ(page->IsPageDirty(), S_FALSE);
            continue;
        }
        ASSERT_EQ(m_dialogs.messages.size(), 1u);
        EXPECT_EQ(m_dialogs.messages[0].caption, QStringLiteral("Error"));
        EXPECT_EQ(m_dialogs.messages[0].text, QString::fromLatin1(r.message));
        EXPECT_EQ(page->IsPageDirty(), S_OK);
        if (r.answer == kNotNumeric) {
            // The page's own error: no interface, the page as its source.
            EXPECT_EQ(e.iid, GUID_NULL);
            EXPECT_EQ(e.source.view(), u"ArPropGeneral");
        }
    }
}

TEST_F(ArXPages, ApplyWritesInItsOrderAndUIModeEmptiesTheInteractionTable)
{
    m_control->put_UIMode(arClientMode);
    ASSERT_EQ(m_control->InteractionAdd(arSelection, arLeftClick, arShift), S_OK);
    ComPtr<DispatchSpy> spy = plat::com::makeObject<DispatchSpy>(m_control.get());
    auto page = host<ArPropGeneral>({spy->identity()});
    ASSERT_EQ(page->Apply(), S_OK);
    const std::vector<std::string> lists{"UIMode",      "MousePointer", "LinkShape",
                                         "OLEDropMode", "OLEDragMode",  "LayoutStyle",
                                         "LinkStyle",   "LabelEdit",    "TextSizeMode"};
    std::vector<std::string> expected = lists;
    expected.insert(expected.end(), {"ToolTips", "LayoutFirstToLast", "HideSelection",
                                     "AnimationSpeed", "PathSeparator"});
    EXPECT_EQ(spy->puts, expected);
    // The table was emptied by the UIMode put: the same interaction can be added again.
    EXPECT_EQ(m_control->InteractionAdd(arSelection, arLeftClick, arShift), S_OK);

    // Client defined, with the locator edited: the numbers after the check boxes, the locator
    // last.
    spy->puts.clear();
    list(page.get(), idLayoutStyle)->setCurrentIndex(arClientDefined);
    edit(page.get(), idDataLocator)->setText(QStringLiteral("x"));
    edit(page.get(), idDataLocator)->clear();
    ASSERT_EQ(page->Apply(), S_OK);
    expected = lists;
    expected.insert(expected.end(),
                    {"ToolTips", "LayoutFirstToLast", "HideSelection", "LayoutFraction",
                     "LayoutOrientation", "AnimationSpeed", "PathSeparator", "DataLocator"});
    EXPECT_EQ(spy->puts, expected);
}

TEST_F(ArXPages, LayoutNumbersAreWrittenOnlyForAClientDefinedLayout)
{
    // Choosing "Client defined" and typing a fraction works in one Apply.
    auto page = host<ArPropGeneral>();
    list(page.get(), idLayoutStyle)->setCurrentIndex(arClientDefined);
    EXPECT_TRUE(edit(page.get(), idLayoutFraction)->isEnabled());
    edit(page.get(), idLayoutFraction)->setText(QStringLiteral("0.3"));
    edit(page.get(), idLayoutOrientation)->setText(QStringLiteral("45"));
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(get(u"LayoutStyle").lVal, arClientDefined);
    EXPECT_DOUBLE_EQ(get(u"LayoutFraction").dblVal, 0.3);
    EXPECT_DOUBLE_EQ(get(u"LayoutOrientation").dblVal, 45.0);

    // Text typed before going back to radial is neither written nor kept.
    edit(page.get(), idLayoutFraction)->setText(QStringLiteral("0.7"));
    list(page.get(), idLayoutStyle)->setCurrentIndex(arRadial);
    EXPECT_FALSE(edit(page.get(), idLayoutFraction)->isEnabled());
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(get(u"LayoutStyle").lVal, arRadial);
    EXPECT_EQ(get(u"LayoutFraction").dblVal, 1.0);
    EXPECT_EQ(edit(page.get(), idLayoutFraction)->text(), QStringLiteral("1.0000"));
    EXPECT_EQ(edit(page.get(), idLayoutOrientation)->text(), QStringLiteral("0.0000"));
}

TEST_F(ArXPages, TheDataLocatorIsWrittenOnlyWhenItsBoxWasEdited)
{
    auto page = host<ArPropGeneral>();
    list(page.get(), idLinkStyle)->setCurrentIndex(arDotted);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_TRUE(m_events->names.empty());

    // The browse button writes the chosen file into the box, which counts as an edit.
    m_dialogs.nextFile = QStringLiteral("/nowhere/tree.xml");
    static_cast<QPushButton*>(page->item(idBrowseDataLocator))->click();
    EXPECT_EQ(m_dialogs.filters, QStringList{QStringLiteral("All (*)")});
    EXPECT_EQ(edit(page.get(), idDataLocator)->text(), QStringLiteral("/nowhere/tree.xml"));
    EXPECT_TRUE(page->isDataLocatorEdited());
    // The control refuses a file that is not there; the page stays dirty with the edit.
    EXPECT_EQ(page->Apply(), HRESULT(0x8004200E));
    EXPECT_TRUE(page->isDataLocatorEdited());

    edit(page.get(), idDataLocator)->clear();
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(m_events->names, std::vector<std::string>{"DataLocatorChanged"});
    EXPECT_FALSE(page->isDataLocatorEdited());
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(m_events->names.size(), 1u);
}

// The help document lies in the installation folder, the one above the module's folder.
TEST_F(ArXPages, HelpOpensTheDocumentOfTheInstallation)
{
    const std::string key = "CLSID\\{A871F91F-52FA-11D1-AFDD-E4F6B4000000}\\InprocServer32";
    const std::string longFolder = "/opt/" + std::string(150, 'q');
    struct Row {
        std::string registered; // "" leaves the class unregistered
        std::string opened;     // "" opens nothing
    } rows[] = {
        {"/opt/quillmap/lib/libarbrix.so", "/opt/quillmap/doc/Demo Guide/prop.htm"},
        {longFolder + "/lib/libarbrix.so", longFolder + "/doc/Demo Guide/prop.htm"},
        {"/libarbrix.so", ""},
    };
    auto page = host<ArPropStyle>();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.registered);
        ASSERT_EQ(
            plat::registry::setString(plat::registry::HKEY_CLASSES_ROOT, key, "", r.registered),
            plat::registry::ERROR_SUCCESS);
        m_dialogs.openedUrls.clear();
        EXPECT_EQ(page->Help(nullptr), S_OK);
        if (r.opened.empty()) {
            EXPECT_TRUE(m_dialogs.openedUrls.empty());
            continue;
        }
        ASSERT_EQ(m_dialogs.openedUrls.size(), 1u);
        EXPECT_EQ(m_dialogs.openedUrls[0].toLocalFile().toStdString(), r.opened);
    }

    // Unregistered, the module is the file this code was loaded from.
    plat::registry::RegDeleteTree(plat::registry::HKEY_CLASSES_ROOT, "CLSID");
    m_dialogs.openedUrls.clear();
    EXPECT_EQ(page->Help(nullptr), S_OK);
    ASSERT_EQ(m_dialogs.openedUrls.size(), 1u);
    const std::filesystem::path here = std::filesystem::canonical("/proc/self/exe");
    EXPECT_EQ(m_dialogs.openedUrls[0].toLocalFile().toStdString(),
              (here.parent_path().parent_path() / "doc/Demo Guide/prop.htm").string());
}

TEST_F(ArXPages, TheAboutBoxIsModalAndEndsWithOk)
{
    bool seen = false;
    whenModal([&](QWidget* modal) {
        auto* box = dynamic_cast<AboutDialog*>(modal);
        ASSERT_TRUE(box);
        seen = true;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("About Arbrix"));
        EXPECT_EQ(box->size(), QSize(279, 154)); // 186 x 95 dialog units
        QStringList texts;
        for (QLabel* l : box->findChildren<QLabel*>())
            if (!l->text().isEmpty())
                texts << l->text();
        EXPECT_TRUE(texts.contains(QStringLiteral("Arbrix")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Release 2.1.0.35")));
        auto* icon = box->findChild<QLabel*>(QStringLiteral("icon"));
        ASSERT_TRUE(icon);
        EXPECT_EQ(icon->pixmap().size(), QSize(32, 32));
        box->findChild<QPushButton*>()->click();
        EXPECT_EQ(box->result(), AboutDialog::kOk);
    });
    EXPECT_EQ(m_control->AboutBox(), S_OK);
    EXPECT_TRUE(seen);

    // The registration's toolbox bitmap is the module's bitmap 1.
    const QImage toolbox = moduleBitmap(kToolboxBitmap);
    EXPECT_EQ(toolbox.size(), QSize(16, 15));
    EXPECT_TRUE(toolbox.hasAlphaChannel());
    EXPECT_TRUE(moduleBitmap(2).isNull());
}

TEST_F(ArXPages, DoPropertiesAsksTheContainerFirstThenOpensItsOwnFrame)
{
    ComPtr<FrameSite> site = plat::com::makeObject<FrameSite>();
    ASSERT_EQ(m_control->SetClientSite(site.get()), S_OK);

    site->answer = S_OK; // the container showed its frame
    EXPECT_EQ(m_control->DoProperties(), S_OK);
    EXPECT_EQ(site->frameRequests, 1);

    site->answer = E_NOTIMPL;
    QStringList tabs;
    QString title;
    whenModal([&](QWidget* modal) {
        auto* frame = dynamic_cast<plat::ole::PropertyFrame*>(modal);
        ASSERT_TRUE(frame);
        title = frame->windowTitle();
        for (int i = 0; i < frame->tabBar()->count(); ++i)
            tabs << frame->tabBar()->tabText(i);
        frame->cancelButton()->click();
    });
    EXPECT_EQ(m_control->DoProperties(), S_OK);
    EXPECT_EQ(site->frameRequests, 2);
    EXPECT_EQ(title, QStringLiteral("Corvane Arbrix Control 2.1 Properties"));
    EXPECT_EQ(tabs, (QStringList{QStringLiteral("&General"), QStringLiteral("&Style"),
                                 QStringLiteral("Colors"), QStringLiteral("Font"),
                                 QStringLiteral("Picture")}));
    m_control->SetClientSite(nullptr);
}

} // namespace
} // namespace arbrix::test
