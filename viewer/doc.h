// SPDX-License-Identifier: MIT
// The viewer's document: one published tree file (.qmk) read into the control of its one view.
// It never writes a tree: Save As copies the open file, Send mails it.
//
//   CDrifterDoc* doc = ...;                  // made by the single-document template
//   if (doc->onOpenDocument(path))           // the tree, its images and its base URL
//       QString url = qm::JoinUrl(doc->baseContentUrl(), tag);
#pragma once

#include <memory>
#include <optional>
#include <span>

#include <QString>

#include "araccess/access.h"
#include "platform/appfw/document.h"
#include "platform/com/comptr.h"

namespace plat::appfw {
class CmdUI;
}
namespace plat::com {
class EventSink;
class Variant;
} // namespace plat::com
namespace plat::imaging {
class PixelBudget;
class ImageDescriptor;
}
namespace qm {
class CArX;
}

namespace qm::viewer {

class CDrifterView;

// The status bar's node-count pane.
inline constexpr unsigned kNodesPane = 103;
// Mails the open file ("Sen&d...").
inline constexpr unsigned kCmdSendToFriend = 57612;
// The framework's Save As.
inline constexpr unsigned kCmdFileSaveAs = 57604;

class CDrifterDoc : public plat::appfw::Document {
public:
    CDrifterDoc();
    ~CDrifterDoc() override;

    // The empty window: the framework's new document.
    bool onNewDocument() override;
    // Reads the tree file `path` into the control (the file held under a read lock meanwhile).
    // A file that cannot be opened shows the framework's failed-load message ("Failed to open
    // document." and the system's reason) and leaves the tree shown as it was; a reading error
    // shows its description. False on any failure; the viewer closes when the component
    // modules are unusable.
    bool onOpenDocument(const QString& path) override;
    // Copies the open file to `path` (replacing it, through a temporary file in its folder, so
    // the open file itself may be the target). A failed copy shows the system's reason and
    // answers false; the document keeps its path.
    bool onSaveDocument(const QString& path) override;
    // Clears the control's graph and images, gives it the workspace background, an empty
    // caption and a workspace-coloured root marker; empties the path.
    void deleteContents() override;

    // The control of the document's first view, made by the view's data exchange when needed;
    // null without a view or a control. Owned by the view.
    qm::CArX* GetControl();
    // The base content URL of the last tree read (empty before).
    QString baseContentUrl() const { return m_baseContentUrl; }

    // Mails the open file to no one in particular (subject 134, body 133).
    void OnSendToFriend();
    // The text of pane 103: the node and spotlight counts with a path, "No file opened"
    // without; nothing without a control. Cut before its line end.
    std::optional<QString> StatusText();
    // Update handler of pane 103: the text above, the pane disabled without a control.
    void UpdateStatusText(plat::appfw::CmdUI& ui);

    // Adds `image` to the control's images under `key`; the picture keeps a counted copy of it.
    // False when the picture could not be made or added.
    bool AddImageToControl(const QString& key, const plat::imaging::ImageDescriptor& image);

private:
    // The access object's events by their place (1 error, 2 load, 3 set bits, 4 get bits).
    HRESULT onAccessEvent(DISPID dispid, std::span<plat::com::Variant* const> args);
    void OnSetImageBits(const plat::com::Variant* key, const plat::com::Variant* bits);
    // The reading steps after the file is locked; the answer of the open.
    bool readLocked(const QString& path);

    QString m_baseContentUrl;
    // The description of the first error the reader reported while it ran.
    QString m_readError;
    // The pixels the pictures of the read so far decode to, against the document's budget.
    std::unique_ptr<plat::imaging::PixelBudget> m_readPixels;
    // Held only while a read runs.
    plat::com::ComPtr<araccess::IArAccess> m_access;
    plat::com::ComPtr<plat::com::EventSink> m_sink;
};

} // namespace qm::viewer
