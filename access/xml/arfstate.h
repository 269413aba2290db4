// SPDX-License-Identifier: MIT
// What the XML tree file's writer, reader and summary share on one ArfArx object, and their entry
// points. ArfArx (arfarx.h) owns the state and forwards its members here.
//
//   ArfState& s = state();                            // inside ArfArx::WriteFile
//   if (HRESULT h = writeArfFile(s, FilePath, ExternalRoot, Flags); FAILED(h))
//       return h;                                     // error information already raised
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "access/frame/accessframe.h"
#include "araccess/arf.h"

namespace araccess {

struct ArfState {
    explicit ArfState(AccessFrame& f)
        : frame(f)
    {}

    // The binding, the header texts, WarningLevel, the events and error reporting.
    AccessFrame& frame;
    // The aggregated colour scheme (not owned; lives as long as the object).
    IArfColorScheme* scheme = nullptr;

    // Filled by the last read or tree write.
    std::vector<NodeId> dirtyNodes;
    std::vector<LinkId> dirtyLinks;
    // Their lengths added at the end of the last read or tree write, or the value last put.
    LONG dirtyElementsCount = 0;

    // The summary values: set by a read's structureinfo element or by ReadURLSummary.
    LONG numberOfNodes = 0;
    LONG numberOfLinks = 0;
    LONG numberOfDirtyElements = 0;
    // Appended to by the imagelist and externalurllist of a read's summary (UTF-8);
    // ReadURLSummary empties the image names.
    std::vector<std::string> imageNames;
    std::vector<std::string> externalUrls;
};

// The one dirty test of writer and reader: `clientData` as text is wholly a 32-bit integer
// (decimal, octal with a leading 0, hex with "0x"; blanks around it allowed) with any of bits 0-3
// set. " 17" and "0x11" are dirty; "16", "1.5" and "abc" are not.
bool isDirtyClientData(std::u16string_view clientData);

// WriteFile of IArAccess (arfwriter.cpp).
HRESULT writeArfFile(ArfState& s, const plat::com::Bstr& filePath, NodeId externalRoot, LONG flags);
// ReadURL of IArAccess (arfreader.cpp).
HRESULT readArfUrl(ArfState& s, const plat::com::Bstr& url, NodeId externalRoot, LONG flags);
// CheckFormatTag of IArAccess (arfsummary.cpp): the root element's tag, or a null string.
HRESULT checkArfFormatTag(ArfState& s, const plat::com::Bstr& url, plat::com::Bstr* tag);
// ReadURLSummary of IArfSummary (arfsummary.cpp).
HRESULT readArfUrlSummary(ArfState& s, const plat::com::Bstr& url);

} // namespace araccess
