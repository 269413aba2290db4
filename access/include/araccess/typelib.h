// SPDX-License-Identifier: MIT
// The access module's type library ARACCESSARXLib: its identity, the class and interface
// identifiers, the enumerations of the ARV access object and the ids of the module's messages.
// Hosts include the headers of this folder alone.
#pragma once

#include "platform/com/types.h"

namespace araccess {

using plat::com::guid;

// Library identity: version 1.0, locale 0, help string "ArAccessArx 1.0 Type Library".
inline constexpr GUID LIBID_ARACCESSARXLib = guid("A0F80083-2C35-11D3-A0A6-00104B64D446");
inline constexpr WORD kTypeLibMajor = 1;
inline constexpr WORD kTypeLibMinor = 0;
inline constexpr LCID kTypeLibLocale = 0;

// Classes, in the order of the module's class table.
inline constexpr CLSID CLSID_ArfArx = guid("A0F80090-2C35-11D3-A0A6-00104B64D446");
inline constexpr CLSID CLSID_ArvArx = guid("F7184317-6160-11D3-9F0B-00C04F6D87D4");
inline constexpr CLSID CLSID_QmkArx = guid("2C6278F7-350A-11D5-AA4B-005056D87634");
inline constexpr CLSID CLSID_ArfColorScheme = guid("41CECCB6-6AFB-11D3-9F0E-00C04F6D87D4");

// The access objects' common dual interface.
inline constexpr IID IID_IArAccess = guid("F718431A-6160-11D3-9F0B-00C04F6D87D4");
// Event interfaces (dispinterfaces), one per access class.
// Chosen for this library; the older releases named none.
inline constexpr IID IID_IArvArxEvents = guid("ABFB15C3-5F04-444B-BF7D-25C096830A5E");
inline constexpr IID IID_IQmkArxEvents = guid("34A4BF0D-3509-11D5-AA4B-005056D87634");
// Chosen for this library; the older releases named none.
inline constexpr IID IID_IArfArxEvents = guid("D1641F6D-71B0-4AE8-AB8A-18F32F836913");

// Flags of ReadURL on the ARV and container objects: bit 0 keeps the control's global settings
// (only the colour map and the base content URL are read), bit 1 reads the file as a new subtree
// below ExternalRoot. Both are ignored when ExternalRoot is 0.
enum ArvReadConstants : LONG {
    arvReplaceGlobals = 0,
    arvKeepGlobals = 1,
    arvReplaceGlobalsAddSubtree = 2,
    arvKeepGlobalsAddSubtree = 3,
};

// Flags of WriteFile on the ARV and container objects: bit 0 removes the written subtree's
// contents once the file is in place. Ignored when ExternalRoot is 0 (the whole tree).
enum ArvWriteConstants : LONG {
    arvKeepSubtree = 0,
    arvRemoveSubtree = 1,
};

// Ids of the module's messages. A failure the module raises answers 0x80040000 plus the id, with
// the message as its error description (see access/module/errors.h).
enum AccessMessageIds : LONG {
    msgArfRootElement = 104,   // "ARF Error: Root element is not '%s' but is '%s'"
    msgXmlSyntaxError = 105,   // "\"XML syntax Error on line %ld at position %ld. May be ..."
    msgXmlErrorInfo = 107,     // "Failed to retrieve XML Error information"
    msgNotEnoughMemory = 108,  // "Not enough memory available."
    msgDefaultVersion = 120,   // "2.1"
    msgInvalidArvFile = 121,   // "Invalid ARV file"
    msgInvalidData = 122,      // "Invalid data - %s found in the ARV file."
    msgInvalidLink = 123,      // "Invalid Link - %s found."
    msgOrphanNodes = 125,      // "%ld Orphan Nodes are found in the ARV file."
    msgFileReadingError = 126, // "File Reading Error. Error Code - %ld. "
    msgInvalidNodeId = 127,    // "Invalid Node Id."
    msgArbrixNotSet = 128,     // "Arbrix is not set."
    msgInetFirst = 150,        // the URL service's errors 0x800C0002.. map from here
    msgInetLast = 170,         // ..to here (0x800C0016)
    msgUnknownInetError = 171, // "Unknown INET error."
    msgFormatNoLongerSupported = 172,
    msgUpgradeNeeded = 173,
    msgErrorWritingFile = 174, // "Error writing the file."
};

} // namespace araccess
