// SPDX-License-Identifier: MIT
// The studio's document. It keeps a tree shown by its view's control; the view hands it the
// user's clicks and drags through the members below.
//
//   doc->SetCurrentNode(node, parent, /*clearSelection*/ true, /*refresh*/ true);
//   QString url = doc->GetNodeUrl(node);          // "" when the node has none
#pragma once

#include <memory>

#include <QString>

#include "arbrix/typelib.h"
#include "platform/appfw/document.h"

namespace qm::studio {

class CDropAction;
class CQuillmapView;

// What dragged data offers, in the order the view looks for it.
enum class DropFormat {
    Files, // the desktop's dropped-file list
    Url,   // "UniformResourceLocator"
    Html,  // "HTML Format"
    Text,  // ANSI text
};

class CQuillmapDoc : public plat::appfw::Document {
public:
    CQuillmapDoc();
    ~CQuillmapDoc() override;

    // A new, empty tree. Answers true.
    bool onNewDocument() override;
    // A tree file cannot be read yet: shows the framework's open-failure message and answers
    // false.
    bool onOpenDocument(const QString& path) override;
    // A tree file cannot be written yet (Save and Save As stay disabled): shows the framework's
    // save-failure message and answers false.
    bool onSaveDocument(const QString& path) override;

    // Save and Save As have no handler until the document writes tree files.
    const plat::appfw::CommandHandler* findHandler(unsigned id) const override;

    // ---- the view's calls
    // Makes (node, parent) the current node; clears the selection first when `clearSelection`;
    // `refresh` repaints the control. The base keeps the pair and does nothing else.
    virtual void SetCurrentNode(arbrix::NodeId node, arbrix::NodeId parent, bool clearSelection,
                                bool refresh);
    // The current node and its parent (0, 0 when none).
    void GetCurrentNode(arbrix::NodeId& node, arbrix::NodeId& parent) const;
    // Whether `node` is selected. The base answers false.
    virtual bool IsSelected(arbrix::NodeId node) const;
    // Takes `node` out of the selection. The base does nothing.
    virtual void Deselect(arbrix::NodeId node);
    // Extends the selection from the current node to (node, parent). The base does nothing.
    virtual void ExtendSelectionTo(arbrix::NodeId node, arbrix::NodeId parent);
    // The URL of `node` (its content address joined to the document's base); empty when it has
    // none. The base answers "".
    virtual QString GetNodeUrl(arbrix::NodeId node) const;

    // The action that moves `node` among the children of `parent` while `view` drags it; null
    // when none can be made (the base). Ownership passes to the caller.
    virtual std::unique_ptr<CDropAction>
    CreateSiblingMoveAction(CQuillmapView& view, arbrix::NodeId node, arbrix::NodeId parent);
    // The action that drops data of `format` on `view`; null when none can be made (the base).
    // Ownership passes to the caller.
    virtual std::unique_ptr<CDropAction> CreateDropAction(CQuillmapView& view, DropFormat format);

    // Closing the document takes it from the main frame first.
    void onCloseDocument() override;

private:
    arbrix::NodeId m_currentNode = 0;
    arbrix::NodeId m_currentParent = 0;
};

} // namespace qm::studio
