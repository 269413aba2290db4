// SPDX-License-Identifier: MIT
// Mouse cursors and the window classes that share one.
//
//   plat::ui::registerClassWidget("ArXWindowClass", this);        // in each control's constructor
//   plat::ui::setClassCursor("ArXWindowClass", plat::ui::loadCursor(IDC_WAIT));  // all of them
//
//   HCURSOR own = plat::ui::createCursorFromIcon(icon);            // a cursor from an icon
//   plat::ui::setClassCursor("ArXWindowClass", own);
//   plat::ui::destroyCursor(own);                                  // the class keeps its copy
//
// A cursor handle is a number in this layer's table, never an address, and numbers are not
// reused: a stale handle names nothing and is refused. System cursors are shared and live for
// the process; a cursor made from an icon is counted: its creator holds one reference, released
// by destroyCursor, and every class that has it as its cursor holds another.
// Everything here runs on the GUI thread; nothing is locked.
#pragma once

#include <optional>
#include <string_view>

#include <QCursor>

#include "platform/gdi/gdi.h"

class QWidget;

// Pointer-sized handle of a cursor; null names no cursor.
struct HCURSOR__;
using HCURSOR = HCURSOR__*;

// System cursors loadCursor knows.
inline constexpr int IDC_ARROW = 32512;
inline constexpr int IDC_IBEAM = 32513;
inline constexpr int IDC_WAIT = 32514;
inline constexpr int IDC_CROSS = 32515;
inline constexpr int IDC_UPARROW = 32516;
inline constexpr int IDC_SIZE = 32640;
inline constexpr int IDC_ICON = 32641;
inline constexpr int IDC_SIZENWSE = 32642;
inline constexpr int IDC_SIZENESW = 32643;
inline constexpr int IDC_SIZEWE = 32644;
inline constexpr int IDC_SIZENS = 32645;
inline constexpr int IDC_SIZEALL = 32646;
inline constexpr int IDC_NO = 32648;
inline constexpr int IDC_APPSTARTING = 32650;
inline constexpr int IDC_HELP = 32651;

namespace plat::ui {

// The shared cursor of a system cursor id (the same handle every time), or null for an id that
// is not one of the IDC_ values above.
HCURSOR loadCursor(int id);

// A cursor showing the icon's image (hot spot in its centre; pixels the icon's mask leaves
// transparent are transparent). The caller owns the returned reference (destroyCursor). Null for
// a handle that is not an icon. The image is copied: the icon may be destroyed afterwards.
HCURSOR createCursorFromIcon(HICON icon);

// Releases the creator's reference of a cursor made by createCursorFromIcon; the cursor goes
// when no class holds it either. True for a system cursor (which stays); false for a handle
// that names no cursor or was destroyed already.
bool destroyCursor(HCURSOR cursor);

// The Qt cursor a handle shows: a shape for system cursors (IDC_ICON and IDC_SIZE, which Qt
// lacks, show the arrow and the size-all shapes), Qt::BitmapCursor for icon cursors. Nothing for
// a handle that names no live cursor.
std::optional<QCursor> qtCursor(HCURSOR cursor);

// ---- window classes. A class is named by a string (ASCII letters compared without case) and
// exists from its first use on; it has one cursor for all its widgets.

// Makes `cursor` the class cursor and shows it at once on every live widget of the class; a
// null cursor leaves the widgets' cursor to their parents (QWidget::unsetCursor). False, and
// nothing changed, for an empty name or a cursor handle that names no live cursor.
bool setClassCursor(std::string_view className, HCURSOR cursor);

// The class cursor, or null when the class has none.
HCURSOR classCursor(std::string_view className);

// Puts the widget in the class (taking it out of any other class first): it shows the class
// cursor from now on, when the class has one, and follows later changes. The widget is not
// owned; one destroyed while registered is dropped and never touched. Nothing happens for a
// null widget or an empty name.
void registerClassWidget(std::string_view className, QWidget* widget);

// Takes the widget out of its class; it keeps the cursor it shows. Nothing happens for a widget
// of no class.
void unregisterClassWidget(QWidget* widget);

} // namespace plat::ui
