// SPDX-License-Identifier: MIT
// The dispatch tables of the node data's and the image collection's dual interfaces.
#pragma once

#include "arbrix/data.h"
#include "arbrix/images.h"
#include "platform/com/dispatchtable.h"
#include "platform/gdi/picture.h"

namespace arbrix::internal {

using DataB = plat::com::DispBuilder<IArDataStandard>;
// Maps Automation names and DISPIDs to members of IArDataStandard. A readable and writable
// property takes two entries, a get and a put, under the same DISPID and name, so the kind of call
// picks the member; change both together. Images has only a get, so late-bound callers cannot
// replace the collection. The args strings name the parameters in declaration order, leaving out
// the value of a put. UseGlobals counts from zero in optionalFrom(1): NodeId is 0 and required,
// Parent is 1 and may be omitted. Clients may have DISPIDs compiled in, so renumbering breaks
// them.
inline constexpr plat::com::DispEntry kDataStandardEntries[] = {
    DataB::method<&IArDataStandard::ReadFile>(dispidDataReadFile, u"ReadFile").args(u"Filename"),
    DataB::method<&IArDataStandard::WriteFile>(dispidDataWriteFile, u"WriteFile").args(u"Filename"),
    DataB::get<&IArDataStandard::get_ClientLinkData>(dispidDataClientLinkData, u"ClientLinkData")
        .args(u"LinkId"),
    DataB::put<&IArDataStandard::put_ClientLinkData>(dispidDataClientLinkData, u"ClientLinkData")
        .args(u"LinkId"),
    DataB::get<&IArDataStandard::get_ClientNodeData>(dispidDataClientNodeData, u"ClientNodeData")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_ClientNodeData>(dispidDataClientNodeData, u"ClientNodeData")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_FillColor>(dispidDataFillColor, u"FillColor").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_FillColor>(dispidDataFillColor, u"FillColor").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_ExpandedIcon>(dispidDataExpandedIcon, u"ExpandedIcon")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_ExpandedIcon>(dispidDataExpandedIcon, u"ExpandedIcon")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Icon>(dispidDataIcon, u"Icon").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_Icon>(dispidDataIcon, u"Icon").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Images>(dispidDataImages, u"Images"),
    DataB::get<&IArDataStandard::get_LinkColor>(dispidDataLinkColor, u"LinkColor").args(u"LinkId"),
    DataB::put<&IArDataStandard::put_LinkColor>(dispidDataLinkColor, u"LinkColor").args(u"LinkId"),
    DataB::get<&IArDataStandard::get_LinkStyle>(dispidDataLinkStyle, u"LinkStyle").args(u"LinkId"),
    DataB::put<&IArDataStandard::put_LinkStyle>(dispidDataLinkStyle, u"LinkStyle").args(u"LinkId"),
    DataB::get<&IArDataStandard::get_LinkThickness>(dispidDataLinkThickness, u"LinkThickness")
        .args(u"LinkId"),
    DataB::put<&IArDataStandard::put_LinkThickness>(dispidDataLinkThickness, u"LinkThickness")
        .args(u"LinkId"),
    DataB::get<&IArDataStandard::get_ToolTipText>(dispidDataToolTipText, u"ToolTipText")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_ToolTipText>(dispidDataToolTipText, u"ToolTipText")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_SelectedIcon>(dispidDataSelectedIcon, u"SelectedIcon")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_SelectedIcon>(dispidDataSelectedIcon, u"SelectedIcon")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Tag>(dispidDataTag, u"Tag").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_Tag>(dispidDataTag, u"Tag").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Text>(dispidDataText, u"Text").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_Text>(dispidDataText, u"Text").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Text2>(dispidDataText2, u"Text2").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_Text2>(dispidDataText2, u"Text2").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_TextColor>(dispidDataTextColor, u"TextColor").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_TextColor>(dispidDataTextColor, u"TextColor").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_Thumbnail>(dispidDataThumbnail, u"Thumbnail").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_Thumbnail>(dispidDataThumbnail, u"Thumbnail").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_TopOrder>(dispidDataTopOrder, u"TopOrder").args(u"NodeId"),
    DataB::put<&IArDataStandard::put_TopOrder>(dispidDataTopOrder, u"TopOrder").args(u"NodeId"),
    DataB::get<&IArDataStandard::get_QuantityColor>(dispidDataQuantityColor, u"QuantityColor")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_QuantityColor>(dispidDataQuantityColor, u"QuantityColor")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_QuantityValue>(dispidDataQuantityValue, u"QuantityValue")
        .args(u"NodeId"),
    DataB::put<&IArDataStandard::put_QuantityValue>(dispidDataQuantityValue, u"QuantityValue")
        .args(u"NodeId"),
    DataB::get<&IArDataStandard::get_UseGlobals>(dispidDataUseGlobals, u"UseGlobals")
        .optionalFrom(1)
        .args(u"NodeId,Parent"),
    DataB::put<&IArDataStandard::put_UseGlobals>(dispidDataUseGlobals, u"UseGlobals")
        .optionalFrom(1)
        .args(u"NodeId,Parent"),
    DataB::method<&IArDataStandard::ImageIndexReset>(dispidDataImageIndexReset, u"ImageIndexReset")
        .args(u"Index"),
};
// ArDataStandard names this table as a template argument of its DispatchImpl base, so it has to
// stay a constant expression, and the entry array must be defined before it. The iid must belong
// to the interface DataB is built on, since the entries are pointers to that interface's members.
// Being inline, the table and its array are one object across all sources that include the header.
inline constexpr plat::com::DispatchTable kDataStandardTable{IArDataStandard::iid,
                                                             kDataStandardEntries};

using ImagesB = plat::com::DispBuilder<IArImages>;
// In Add the picture is required and Key, parameter 1 counting from zero, may be left out;
// ArImages::Add takes an empty or error variant as no key. PainterGetImage, TranslateIndex and
// TranslateKey are methods whose last parameter is an out pointer, so withRetval hands it back as
// the result of the call and args names just the input. FindKey has no withRetval because its one
// parameter is both input and output: the caller's variant is overwritten. Count has no put, as it
// follows from the entries. _NewEnum is what a For Each loop asks for.
inline constexpr plat::com::DispEntry kImagesEntries[] = {
    ImagesB::method<&IArImages::Add>(dispidImagesAdd, u"Add").optionalFrom(1).args(u"Picture,Key"),
    ImagesB::method<&IArImages::Clear>(dispidImagesClear, u"Clear"),
    ImagesB::method<&IArImages::Remove>(dispidImagesRemove, u"Remove").args(u"Index"),
    ImagesB::get<&IArImages::get__NewEnum>(dispidImagesNewEnum, u"_NewEnum"),
    ImagesB::get<&IArImages::get_ControlDefault>(dispidImagesControlDefault, u"ControlDefault"),
    ImagesB::put<&IArImages::put_ControlDefault>(dispidImagesControlDefault, u"ControlDefault"),
    ImagesB::get<&IArImages::get_Count>(dispidImagesCount, u"Count"),
    ImagesB::get<&IArImages::get_Item>(dispidImagesItem, u"Item").args(u"Index"),
    ImagesB::put<&IArImages::put_Item>(dispidImagesItem, u"Item").args(u"Index"),
    ImagesB::method<&IArImages::FindKey>(dispidImagesFindKey, u"FindKey").args(u"Key"),
    ImagesB::method<&IArImages::PainterGetImage>(dispidImagesPainterGetImage, u"PainterGetImage")
        .withRetval()
        .args(u"Index"),
    ImagesB::method<&IArImages::TranslateIndex>(dispidImagesTranslateIndex, u"TranslateIndex")
        .withRetval()
        .args(u"Keyword"),
    ImagesB::method<&IArImages::TranslateKey>(dispidImagesTranslateKey, u"TranslateKey")
        .withRetval()
        .args(u"Index"),
};
// Joins the collection's entries to IArImages, the interface ImagesB is built on; the two must
// change together, because the member pointers above are valid for that interface alone. A method
// added to IArImages stays unreachable by name through this table until it has an entry in the
// array.
inline constexpr plat::com::DispatchTable kImagesTable{IArImages::iid, kImagesEntries};

} // namespace arbrix::internal
