// SPDX-License-Identifier: MIT
// QmkArx: the access object of published containers (.qmk), the documents of both host programs.
// The payload holds the node images, which never pass through the control: a write asks the host
// for each image's bytes (GetArImageBits) and a read hands each stored image to the host
// (SetArImageBits), which builds the pictures and adds them to the control. The tree follows as
// ARV text in the ANSI code page, or, when the payload starts with FF FE, in UTF-16LE. Events:
// IQmkArxEvents.
#pragma once

#include "access/frame/accessobject.h"
#include "access/qmk/keystream.h"
#include "araccess/events.h"

namespace araccess {

class QmkArx final : public AccessObject<QmkArx, kQmkArxEventsTable> {
public:
    QmkArx();

    // Reads the local container file `URL` into the control: the whole tree when ExternalRoot
    // is 0 (the graph cleared once the container opened), else below ExternalRoot (Flags as for
    // ARV text). Nothing in the control changes when the file does not open: 0x80040000 + the
    // system error code, or after a look at its header 121 (not a container), 172 (an older
    // format), 173 (a later one). Later failures keep what was read, with the holder node gone
    // and the edits committed: 121 (a record cut short or malformed, no ARV header), 173 (a
    // record type this version does not know), 126 "File Reading Error. Error Code - n. " (the
    // container is cut, -5, or damaged, -3, or a record's data runs past the payload, -3), and
    // the ARV reader's 121, 122, 123, 127 or a failing call of the control.
    HRESULT ReadURL(const plat::com::Bstr& URL, LONG ExternalRoot, LONG Flags) override;
    // Writes the subtree below ExternalRoot (0: the whole tree, and Flags bit 0 is ignored) with
    // every image of the control's collection that a node of it uses as icon or thumbnail, asking
    // the host for their bytes. The file changes only when the whole container was written:
    // 0x80040000 + the system error code when it cannot be created, 174 when a write fails,
    // E_FAIL when the host gives no bytes for an image, a failing call of the control as it
    // failed. Flags bit 0 then empties the subtree. The text is in the ANSI code page, byte for
    // byte as every reader of the format takes it, unless CharEncoding is "UTF-16" (any case) or
    // a text holds a character the code page lacks: then the payload starts with FF FE and the
    // text is UTF-16LE, so that no character is lost (a text found not to fit while the code
    // page is being written makes the host answer for the images' bytes a second time). An empty
    // CharEncoding becomes "iso-8859-1".
    HRESULT WriteFile(const plat::com::Bstr& FilePath, LONG ExternalRoot, LONG Flags) override;
    // Not offered by containers: E_NOTIMPL.
    HRESULT CheckFormatTag(const plat::com::Bstr& URL, plat::com::Bstr* Tag) override;

    // Replaces where new containers take their seed from (the module's own generator until
    // then); tests fix it to get the same bytes every time.
    void setSeedSource(qmk::SeedSource seeds) { m_seeds = std::move(seeds); }

private:
    qmk::SeedSource m_seeds;
};

// The module's creator of the class.
HRESULT createQmkArx(REFIID iid, void** ppv);

} // namespace araccess
