// SPDX-License-Identifier: MIT
// Resources as data. Each program (and appfw itself) fills one ResourceTable at start-up from
// its res/ folder; one map per kind, so a menu, an accelerator table and a string may share an
// id. Texts are UTF-8, written exactly as the program shows them ("&File", "&New\tCtrl+N").
//
//   ResourceTable& res = plat::appfw::programResources();
//   res.addString(212, "This application was not installed properly.  Please re-install.");
//   res.addMenu(114, {popup("&File", {item(57600, "&New\tCtrl+N"), separator(), ...}), ...});
//   res.addAccelerators(114, {{Qt::Key_N, Qt::ControlModifier, 57600}, ...});
//   QString text = plat::appfw::loadString(212);      // the program's table, then appfw's own
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <Qt>
#include <QImage>
#include <QString>

#include "platform/com/types.h"

namespace plat::appfw {

// One entry of a menu: a command, a separator or a pop-up with entries of its own.
struct MenuEntry {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    unsigned id = 0;                // the command id (Command only)
    std::string text;               // "&Open...\tCtrl+O"; after the tab stands the key column
    std::vector<MenuEntry> entries; // Popup only
};
using Menu = std::vector<MenuEntry>; // the top level: pop-ups, in order

inline MenuEntry item(unsigned id, std::string text)
{
    return {MenuEntry::Kind::Command, id, std::move(text), {}};
}
inline MenuEntry separator()
{
    return {MenuEntry::Kind::Separator, 0, {}, {}};
}
inline MenuEntry popup(std::string text, std::vector<MenuEntry> entries)
{
    return {MenuEntry::Kind::Popup, 0, std::move(text), std::move(entries)};
}

// One key of an accelerator table: a Qt key with its modifiers (Shift, Control, Alt) and the
// command it runs.
struct Accelerator {
    int key = 0; // Qt::Key_N, Qt::Key_F3, ...
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    unsigned command = 0;
};
using AcceleratorTable = std::vector<Accelerator>;

// A toolbar: command ids in button order, 0 for a separator; the image strip holds one cell per
// button (separators have none), `cellWidth` × `cellHeight` pixels each, left to right.
struct Toolbar {
    std::vector<unsigned> buttons;
    int cellWidth = 16;
    int cellHeight = 15;
    QImage strip;
};

// One control of a dialog layout, placed in dialog units.
struct DialogControl {
    enum class Kind {
        Static,  // text; style bits SS_LEFT 0, SS_CENTER 1, SS_RIGHT 2
        Picture, // a bitmap resource named by `resource`
        GroupBox,
        PushButton,
        DefPushButton,
        CheckBox,
        RadioButton, // `group` starts a new group of radio buttons
        Edit,        // style bits ES_MULTILINE 4, ES_READONLY 0x800, ES_AUTOHSCROLL 0x80
        ComboBox,    // style bits CBS_DROPDOWN 2, CBS_DROPDOWNLIST 3
        ListBox,
        Slider,
        ActiveX, // a control made by class id; `initData` is its initial property stream
        Custom,  // a widget the dialog's owner makes (by `className`)
    };
    Kind kind = Kind::Static;
    int id = -1; // IDC_STATIC is -1
    std::string text;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::uint32_t style = 0;
    bool group = false;
    bool tabStop = true;
    unsigned resource = 0;              // Picture: the bitmap id
    std::string className;              // Custom: the class name; ActiveX: unused
    CLSID clsid{};                      // ActiveX: the control's class
    std::vector<std::uint8_t> initData; // ActiveX: the persisted properties (empty: InitNew)
    std::vector<std::string> items;     // ComboBox, ListBox: the items it starts with
};

// A control of `kind` at (x, y), `cx` × `cy` dialog units; the other fields keep their defaults.
DialogControl dialogControl(DialogControl::Kind kind, int id, std::string text, int x, int y,
                            int cx, int cy);
// A static text that is no tab stop.
DialogControl dialogLabel(int id, std::string text, int x, int y, int cx, int cy);

// A dialog layout in dialog units (base units 6 × 13 pixels at 96 dpi).
struct DialogTemplate {
    std::string title;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t style = 0; // DS_/WS_ bits as written; child forms have WS_CHILD 0x40000000
    std::vector<DialogControl> controls;
};

// The layouts' usual styles: a modal box with caption and system menu (WS_POPUP | WS_CAPTION |
// WS_SYSMENU | DS_MODALFRAME | DS_SETFONT), and a view's form (WS_CHILD | DS_SETFONT).
inline constexpr std::uint32_t kModalBoxStyle = 0x80000000 | 0x00C00000 | 0x00080000 | 0x80 | 0x40;
inline constexpr std::uint32_t kFormViewStyle = 0x40000000 | 0x40;

// The resources of one module.
class ResourceTable {
public:
    void addString(unsigned id, std::string text);
    void addMenu(unsigned id, Menu menu);
    void addAccelerators(unsigned id, AcceleratorTable table);
    void addToolbar(unsigned id, Toolbar toolbar);
    void addDialog(unsigned id, DialogTemplate dialog);
    void addBitmap(unsigned id, QImage image);
    // A bitmap drawn by `draw` the first time it is looked up, then kept: a program's start
    // pays only for the pictures it shows.
    void addDrawnBitmap(unsigned id, std::function<QImage()> draw);
    void addIcon(unsigned id, QImage image);

    // Each answers null (or nothing) when the id has no entry of that kind.
    std::optional<QString> string(unsigned id) const;
    const Menu* menu(unsigned id) const;
    const AcceleratorTable* accelerators(unsigned id) const;
    const Toolbar* toolbar(unsigned id) const;
    const DialogTemplate* dialog(unsigned id) const;
    const QImage* bitmap(unsigned id) const;
    const QImage* icon(unsigned id) const;

private:
    std::map<unsigned, std::string> m_strings;
    std::map<unsigned, Menu> m_menus;
    std::map<unsigned, AcceleratorTable> m_accelerators;
    std::map<unsigned, Toolbar> m_toolbars;
    std::map<unsigned, DialogTemplate> m_dialogs;
    struct Bitmap {
        mutable QImage image;
        mutable std::function<QImage()> draw; // set until the first lookup has drawn it
    };
    std::map<unsigned, Bitmap> m_bitmaps;
    std::map<unsigned, QImage> m_icons;
};

// The running program's table (empty until the program fills it).
ResourceTable& programResources();
// The framework's own table: "Ready", the open-failure text, "Save changes to %1?", ...
const ResourceTable& frameworkResources();

// String `id` of the program's table, else of the framework's; empty when neither has it.
QString loadString(unsigned id);
// Whether either table has string `id`.
bool hasString(unsigned id);

} // namespace plat::appfw
