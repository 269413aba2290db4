// SPDX-License-Identifier: MIT
#include "control/module/errors.h"

#include <algorithm>
#include <array>
#include <utility>

#include "arbrix/typelib.h"
#include "control/module/classes.h"
#include "platform/com/errorinfo.h"

namespace arbrix {

namespace {

// Turns a message id into a failure code plus COM error information on the thread.
// reportModuleError drives the rest: moduleString finds the text in the fixed table,
// progIdFromClsid asks the current lookup for the source name, widen converts the text, and the
// finished record is set before the code is returned. The lookup pointer is the one piece of state
// that can change, through setProgIdLookup; until then the module's own class table answers.
struct StringEntry {
    LONG id;
    std::string_view text;
};

// The module's string table (language 1033).
constexpr std::array<StringEntry, 44> kStrings{{
    {arTypeMismatch, "Attempt to evaluate a VARIANT record resulted in a type mismatch"},
    {arBadIndex, "Attempt to evaluate a VARIANT record resulted in a bad index"},
    {arOutofMemory, "A memory allocation has failed causing this method to fail"},
    {arInvalidArg, "The method was called with an invalid argument"},
    {arInvalidFORMATETCstructure, "Invalid FORMATETC structure"},
    {1100, "Arbrix"},
    {1111, "&General"},
    {1112, "doc\\Demo Guide\\prop.htm"},
    {1113, "General properties"},
    {1121, "&Style"},
    {1122, "doc\\Demo Guide\\prop.htm"},
    {1123, "Style Properties"},
    {kFirstErrorString, "First error string."},
    {arObjectImproperlyInitialized, "Object improperly initialized"},
    {arInvalidNodeID, "Invalid Node ID"},
    {arInvalidLinkID, "Invalid Link ID"},
    {arLinkAlreadyExists, "There is already a link between the specified nodes"},
    {arMissingLink, "There is no link between the specified nodes"},
    {arCantRemoveRootNode, "The root node cannot be removed"},
    {arCantRemoveRootLink, "The root link cannot be removed"},
    {arInvalidPrintDC, "Invalid print device context"},
    {arInvalidPropertyValue, "Invalid property value"},
    {arLayoutstyleIsnotClientDefined, "The layout style is not 'arClientDefined'"},
    {arCircularDependency, "Attempt to expand a graph cycle"},
    {arXmlBadFormat, "XML file format error"},
    {arNotNumeric, "A numeric value is required for this property"},
    {arFileNotFound, "File not found"},
    {arNoTextData, "There are no labels"},
    {arUnspecifiedNode, "Unspecified node"},
    {arCantUseRoot, "The root node is not a valid argument"},
    {arNodeAlreadyinCollection, "The node is already in the collection"},
    {arInvalidInteraction, "The requested interaction is invalid."},
    {arCantMoveRootLink, "The root link can not be moved."},
    {arUIModeIsNotClientMode, "The UI Mode is not 'Custom Defined'"},
    {arInteractionAlreadyDefined, "The user action is already defined"},
    {arSurrogateNodeIsAlwaysLeafNode, "Surrogate Node is always a leaf node. "},
    {arUnicodeVersionNotUsed,
     "Unicode Version Of Arbrix.dll is not being used. Can not read Unicode Text file."},
    {arCyclicOrphanSubtreeNotAllowed, "Cyclic Orphan sub tree is not allowed."},
    {arNotImpl, "All or part of the method is not yet implemented"},
    {arNoInterface, "A needed COM Interface was not found execution could not continue"},
    {arFail, "The method failed."},
    {kOutOfMemoryMessage, "Out of memory!"},
    {kInvalidParentNodeMessage, "Invalid Parent Node!  "},
    {kInvalidChildNodeMessage, "Invalid Child Node!"},
}};

// Counted in bytes of the narrow text, which equals the UTF-16 length because widen maps one byte
// to one unit. The texts in the table are all shorter.
constexpr std::size_t kMaxDescription = 255;

// Answers the versioned ProgID: CLSID_ArGraph gives "Arbrix2.ArGraph.1". CLSID_ArPropStyle has a
// row too but gives nullopt, because its progIdUnderClsid is false.
std::optional<std::u16string> defaultProgIdLookup(const CLSID& clsid) {
    // A registered module writes a ProgID under the class key for every row but the two pages;
    // the installation's class is not ours and has none here.
    const ClassRow* row = findClass(clsid);
    if (!row || !row->progIdUnderClsid)
        return std::nullopt;
    return std::u16string(row->progId);
}

// Not null at any time: it starts at the default and setProgIdLookup swaps null for the default,
// which is why progIdFromClsid calls it unchecked.
ProgIdLookup g_lookup = &defaultProgIdLookup;

// The table's texts are plain ASCII, so widening from the ANSI code page is byte for byte.
std::u16string widen(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    // The step through unsigned char prevents sign extension: where char is signed, byte 0xE9
    // would otherwise become 0xFFE9 instead of 0x00E9.
    for (char c : s)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
    return out;
}

} // namespace

// No table row names this class, so under the default lookup its errors carry no source. The
// header's extern declaration gives this const external linkage.
const ErrorSource kInstallationSource{CLSID_ArInstallation};

// Does not check that the class is in the table; an unknown one shows up later as an error without
// a source.
ErrorSource classSource(const CLSID& clsid) {
    return ErrorSource{clsid};
}

// The view points at a string literal, so it may be kept without copying. nullopt keeps a missing
// id apart from an empty text.
std::optional<std::string_view> moduleString(LONG id) {
    for (const StringEntry& e : kStrings)
        if (e.id == id)
            return e.text;
    return std::nullopt;
}

std::optional<std::u16string> progIdFromClsid(const CLSID& clsid) {
    return g_lookup(clsid);
}

// Hands back the old lookup so that a caller can restore it with a second call.
ProgIdLookup setProgIdLookup(ProgIdLookup lookup) {
    return std::exchange(g_lookup, lookup ? lookup : &defaultProgIdLookup);
}

// A missing text or ProgID leaves the record poorer but does not change the result, so callers can
// return this value directly.
HRESULT reportModuleError(LONG id, REFIID iid, ErrorSource source) {
    plat::com::clearErrorInfo();
    std::string_view text = moduleString(id).value_or(std::string_view{});
    if (text.size() > kMaxDescription)
        text = text.substr(0, kMaxDescription);
    std::u16string progId = progIdFromClsid(source.clsid).value_or(std::u16string{});
    plat::com::ErrorRecord e;
    e.iid = iid;
    e.description = plat::com::Bstr(widen(text));
    // No ProgID means no source at all, not an empty one.
    if (!progId.empty())
        e.source = plat::com::Bstr(progId);
    plat::com::setErrorInfo(e);
    // Depends on the id alone: 8194 is 0x2002 and gives 0x80042002.
    return moduleErrorCode(id);
}

} // namespace arbrix
