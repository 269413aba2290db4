// SPDX-License-Identifier: MIT
// The viewer's dialog layouts, in dialog units: the about box (100), the view's form (101), the
// welcome window (125), the version-check prompt (128) and the paged help (132). The about,
// welcome and help windows are bitmap dialogs: the window takes its bitmap's size and the
// controls stand on the picture.
#include "viewer/res/resources.h"

#include <cstddef>
#include <cstdint>
#include <tuple>

extern const unsigned char viewerFormStream[];
extern const std::size_t viewerFormStream_size;

namespace qm::viewer::internal {

namespace {

using plat::appfw::DialogControl;
using plat::appfw::DialogTemplate;
using Kind = DialogControl::Kind;

constexpr std::uint32_t WS_POPUP = 0x80000000;
constexpr std::uint32_t WS_CHILD = 0x40000000;
constexpr std::uint32_t WS_CAPTION = 0x00C00000;
constexpr std::uint32_t WS_SYSMENU = 0x00080000;
constexpr std::uint32_t DS_MODALFRAME = 0x80;
constexpr std::uint32_t DS_SETFONT = 0x40;
constexpr std::uint32_t kPopup = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
constexpr int IDOK = 1;

// The tree-view control's class.
constexpr CLSID kControlClass = plat::com::guid("E21EE2E3-E606-11D2-814A-00C04F6D8726");

DialogControl control(Kind kind, int id, std::string text, int x, int y, int cx, int cy)
{
    DialogControl c;
    c.kind = kind;
    c.id = id;
    c.text = std::move(text);
    c.x = x;
    c.y = y;
    c.cx = cx;
    c.cy = cy;
    return c;
}

DialogControl label(int id, std::string text, int x, int y, int cx, int cy)
{
    DialogControl c = control(Kind::Static, id, std::move(text), x, y, cx, cy);
    c.tabStop = false;
    return c;
}

// The about box over bitmap 139: the version and copyright texts, two links and OK.
DialogTemplate aboutBox()
{
    DialogTemplate d;
    d.title = "About Corvane Quillmap Viewer";
    d.cx = 240;
    d.cy = 150;
    d.style = kPopup;
    d.controls.push_back(label(kAboutVersionText, "Quillmap Viewer Version", 12, 74, 216, 9));
    d.controls.push_back(label(kAboutLegalText, "Copyright", 12, 86, 216, 18));
    // Static texts that work as links; the box makes them by their class name.
    for (auto [id, text, y] : {std::tuple{kAboutLinkHome, "www.quillmap.example", 108},
                               std::tuple{kAboutLinkHelp, "Quillmap Viewer help", 120}}) {
        DialogControl link = control(Kind::Custom, id, text, 12, y, 150, 9);
        link.className = "CStaticLink";
        link.tabStop = false;
        d.controls.push_back(link);
    }
    DialogControl ok = control(Kind::DefPushButton, IDOK, "OK", 178, 126, 50, 14);
    ok.group = true;
    d.controls.push_back(ok);
    return d;
}

// The view's form: the control alone, filling it.
DialogTemplate viewForm()
{
    DialogTemplate d;
    d.cx = 320;
    d.cy = 232;
    d.style = WS_CHILD | DS_SETFONT;
    DialogControl tree = control(Kind::ActiveX, kControlId, {}, 0, 0, 320, 232);
    tree.clsid = kControlClass;
    // The control's properties as the form was saved with it (data/control-viewer.stream).
    tree.initData.assign(viewerFormStream, viewerFormStream + viewerFormStream_size);
    d.controls.push_back(tree);
    return d;
}

// The welcome window over bitmap 102: the check box and OK at its foot.
DialogTemplate welcome()
{
    DialogTemplate d;
    d.title = "Welcome to Corvane Quillmap Viewer!";
    d.cx = 240;
    d.cy = 150;
    d.style = kPopup;
    d.controls.push_back(control(Kind::CheckBox, kWelcomeDontShow,
                                 "&Do not show this message again.", 10, 130, 150, 10));
    DialogControl ok = control(Kind::DefPushButton, IDOK, "OK", 180, 128, 50, 14);
    ok.group = true;
    d.controls.push_back(ok);
    return d;
}

// "Check for the latest version": the question and three answers.
DialogTemplate checkVersion()
{
    DialogTemplate d;
    d.title = "Check for the latest version";
    d.cx = 302;
    d.cy = 62;
    d.style = kPopup;
    d.controls.push_back(label(-1,
                               "Would you like to check our website for the latest version of "
                               "Quillmap Viewer?",
                               10, 10, 282, 20));
    DialogControl yes = control(Kind::DefPushButton, kCheckVersionYes, "&Yes", 10, 38, 50, 14);
    yes.group = true;
    d.controls.push_back(yes);
    d.controls.push_back(
        control(Kind::PushButton, kCheckVersionLater, "&No.  Remind me later.", 66, 38, 110, 14));
    d.controls.push_back(
        control(Kind::PushButton, kCheckVersionNever, "No.  &Do not ask again.", 182, 38, 110, 14));
    return d;
}

// The paged help over bitmaps 140-144; its Done button is kept out of the picture.
DialogTemplate pagedHelp()
{
    DialogTemplate d;
    d.title = "Info";
    d.cx = 240;
    d.cy = 150;
    d.style = kPopup;
    d.controls.push_back(control(Kind::DefPushButton, IDOK, "&Done", 10, 128, 50, 14));
    return d;
}

} // namespace

void addDialogs(plat::appfw::ResourceTable& table)
{
    table.addDialog(kAboutDialog, aboutBox());
    table.addDialog(kFormView, viewForm());
    table.addDialog(kWelcomeDialog, welcome());
    table.addDialog(kCheckVersionDialog, checkVersion());
    table.addDialog(kPagedHelpDialog, pagedHelp());
}

} // namespace qm::viewer::internal
