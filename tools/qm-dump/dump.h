// SPDX-License-Identifier: MIT
// The JSON pictures qm-dump prints: a value, a call's result, everything a tree file can carry of
// a control (globals, fonts, nodes breadth first, links, surrogate nodes), and what an XML tree
// file's access object reports beside the tree (summary, dirty elements, colour scheme).
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "arbrix/arx.h"
#include "arbrix/data.h"
#include "arbrix/graph.h"
#include "arbrix/painter.h"
#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace qm::dump {

// A string, null for a null one (never for "").
QJsonValue json(const plat::com::Bstr& text);
// A value by its type: null for VT_EMPTY, VT_NULL and a null string, numbers and booleans as
// themselves, anything else as its text.
QJsonValue json(const plat::com::Variant& value);
// "0x" and eight hexadecimal digits.
QString hex(unsigned long value);

// The result of a call: its HRESULT and what the thread's error information then held (the
// information is taken, so the next call starts clean).
QJsonObject callResult(HRESULT hr);

// The control's globals ("control": IArX, "painter": IArPainterStandard with both fonts), its
// nodes breadth first from the root ("nodes", each with its links to its children), and its
// surrogate nodes ("surrogates"). Nodes are named by their place in that order; with `ids` each
// node also carries its graph id ("id"), for comparing trees whose ids must match.
QJsonObject describeControl(arbrix::IArX* control, bool ids = false);

// What an XML tree file's access object (`access`, any of its interfaces) holds besides the
// header texts: "summary" (IArfSummary's five counts), "dirty" (IArDirtyElements: NodeEnum and
// LinkEnum in list order, their counts, DirtyElementsCount) and "colorscheme" (the four tables of
// IArfColorScheme, 16 colours each). Dirty nodes are named by their place in describeControl's
// order, dirty links by their parent's and child's places (null for what the tree lacks). A part
// whose interface the object lacks is left out.
QJsonObject describeArf(IUnknown* access, arbrix::IArX* control);

} // namespace qm::dump
