// SPDX-License-Identifier: MIT
// The viewer's dialog layouts, in dialog units: the about box (100), the view's form (101), the
// welcome window (125), the version-check prompt (128) and the paged help (132). The about,
// welcome and help windows are bitmap dialogs: the window takes its bitmap's size and the
// controls stand on the picture.
#include "viewer/res/resources.h"

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "arbrix/typelib.h"

extern const unsigned char viewerFormStream[];
extern const std::size_t viewerFormStream_size;

namespace qm::viewer::internal {

namespace {

using plat::appfw::DialogControl;
using plat::appfw::dialogControl;
using plat::appfw::dialogLabel;
using plat::appfw::DialogTemplate;
using plat::appfw::kFormViewStyle;
using plat::appfw::kModalBoxStyle;
using Kind = DialogControl::Kind;

constexpr int IDOK = 1;

// The about box over bitmap 139: the version and copyright texts, two links and OK.
DialogTemplate aboutBox()
{
    DialogTemplate d;
    d.title = "About Corvane Quillmap Viewer";
    d.cx = 240;
    d.cy = 150;
    d.style = kModalBoxStyle;
    d.controls.push_back(dialogLabel(kAboutVersionText, "Quillmap Viewer Version", 12, 74, 216, 9));
    d.controls.push_back(dialogLabel(kAboutLegalText, "Copyright", 12, 86, 216, 18));
    // Static texts that work as links; the box makes them by their class name.
    for (auto [id, text, y] : {std::tuple{kAboutLinkHome, "www.quillmap.example", 108},
                               std::tuple{kAboutLinkHelp, "Quillmap Viewer help", 120}}) {
        DialogControl link = dialogControl(Kind::Custom, id, text, 12, y, 150, 9);
        link.className = "CStaticLink";
        link.tabStop = false;
        d.controls.push_back(link);
    }
    DialogControl ok = dialogControl(Kind::DefPushButton, IDOK, "OK", 178, 126, 50, 14);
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
    d.style = kFormViewStyle;
    DialogControl tree = dialogControl(Kind::ActiveX, kControlId, {}, 0, 0, 320, 232);
    tree.clsid = arbrix::CLSID_ArX;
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
    d.style = kModalBoxStyle;
    d.controls.push_back(dialogControl(Kind::CheckBox, kWelcomeDontShow,
                                       "&Do not show this message again.", 10, 130, 150, 10));
    DialogControl ok = dialogControl(Kind::DefPushButton, IDOK, "OK", 180, 128, 50, 14);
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
    d.style = kModalBoxStyle;
    d.controls.push_back(
        dialogLabel(-1,
                    "Would you like to check our website for the latest version of "
                    "Quillmap Viewer?",
                    10, 10, 282, 20));
    DialogControl yes =
        dialogControl(Kind::DefPushButton, kCheckVersionYes, "&Yes", 10, 38, 50, 14);
    yes.group = true;
    d.controls.push_back(yes);
    d.controls.push_back(dialogControl(Kind::PushButton, kCheckVersionLater,
                                       "&No.  Remind me later.", 66, 38, 110, 14));
    d.controls.push_back(dialogControl(Kind::PushButton, kCheckVersionNever,
                                       "No.  &Do not ask again.", 182, 38, 110, 14));
    return d;
}

// The paged help over bitmaps 140-144; its Done button is kept out of the picture.
DialogTemplate pagedHelp()
{
    DialogTemplate d;
    d.title = "Info";
    d.cx = 240;
    d.cy = 150;
    d.style = kModalBoxStyle;
    d.controls.push_back(dialogControl(Kind::DefPushButton, IDOK, "&Done", 10, 128, 50, 14));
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
