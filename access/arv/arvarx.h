// SPDX-License-Identifier: MIT
// ArvArx: the access object of ARV text tree files, read from a local file or a URL and written
// to a local file. Its events are IArvArxEvents (ErrorReadingARV, LoadArImage).
#pragma once

#include <memory>

#include "access/frame/accessobject.h"
#include "araccess/events.h"

namespace araccess {

class LineStream;

class ArvArx final : public AccessObject<ArvArx, kArvArxEventsTable> {
public:
    ArvArx();

    // The tree below ExternalRoot (0: the whole tree, cleared first) from a local file when one
    // of that name exists, else from the URL. Open failures: 0x80040000 + the system error code
    // (a local file) or + the URL error's message id (150-171); the reader's failures 121, 122,
    // 123, 126, 127 or a failing call of the control. Records no link reaches are reported
    // through ErrorReadingARV (125) and the read succeeds.
    HRESULT ReadURL(const plat::com::Bstr& URL, LONG ExternalRoot, LONG Flags) override;
    // Writes the tree as ARV text, in the ANSI code page unless CharEncoding says "UTF-16" or a
    // text holds a character the code page lacks (then UTF-16LE with its byte-order mark). The
    // file changes only when every byte was written: 0x80040000 + the system error code when it
    // could not be, the control's result when a call of it failed.
    HRESULT WriteFile(const plat::com::Bstr& FilePath, LONG ExternalRoot, LONG Flags) override;
    // "ARV=1.0" when the source's first line begins with it, else an empty string; open failures
    // as ReadURL.
    HRESULT CheckFormatTag(const plat::com::Bstr& URL, plat::com::Bstr* Tag) override;

private:
    // Opens the source as ReadURL does; reports and answers the failure.
    HRESULT openSource(const plat::com::Bstr& url, std::unique_ptr<LineStream>& lines);
};

// The module's creator of the class.
HRESULT createArvArx(REFIID iid, void** ppv);

} // namespace araccess
