// SPDX-License-Identifier: MIT
// The studio's document. It keeps a tree shown by its view's control; the view hands it the
// user's clicks and drags through the members below.
//
//   doc->SetCurrentNode(node, parent, /*clearSelection*/ true, /*refresh*/ true);
//   QString url = doc->GetNodeUrl(node);          // "" when the node has none
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include <span>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "araccess/access.h"
#include "arbrix/typelib.h"
#include "platform/appfw/document.h"
#include "platform/com/comptr.h"
#include "platform/com/connectionpoint.h"
#include "studio/app/docproperties.h"
#include "studio/dialogs/exportreplacedlg.h"
#include "studio/res/ids.h"
#include "studio/data/arvreader.h"
#include "studio/data/arvwriter.h"
#include "studio/data/colorpalettes.h"

namespace arbrix {
struct IArDataStandard;
struct IArGraph2;
struct IArPainterStandard;
} // namespace arbrix

namespace plat::imaging {
class PixelBudget;
class ImageDescriptor;
} // namespace plat::imaging

namespace plat::appfw {
class CmdUI;
}

namespace plat::com {
class EventSink;
struct Variant;
class DispatchTable;
} // namespace plat::com

namespace qm {
class CArX;
}

namespace qm::studio {

class CDropAction;
class CQuillmapView;
class CImageBitsPacker;
class CImageCollection;
class UndoManager;
class UndoRecord;

// Asks whether to replace an existing file; `text` is the question (string 20079 with the path).
using ExportReplacePrompt = std::function<ExportReplaceAnswer(const QString& text)>;

// What dragged data offers, in the order the view looks for it.
enum class DropFormat {
    Files, // the desktop's dropped-file list
    Url,   // "UniformResourceLocator"
    Html,  // "HTML Format"
    Text,  // ANSI text
};

// The document binds itself to its first view's control (Caption, colours, style, the graph,
// node data and painter) and keeps what the control does not: the undo history, the current
// node, the node images' bytes, the use counts of colours and images, and the base content URL.
// Trees are read and written through the access module's objects, made for one operation each:
// QmkArx for published containers (.qmk), ArfArx for XML tree files (.qmf).
class CQuillmapDoc : public plat::appfw::Document,
                     public SnapshotDocument,
                     public ArvReaderDocument {
public:
    CQuillmapDoc();
    ~CQuillmapDoc() override;

    // ---- framework overrides
    bool isModified() const override;
    void setModifiedFlag(bool modified = true) override;
    // Forgets the undo history; binds to the control, clears its graph and images and stops
    // listening to the graph.
    void deleteContents() override;
    // A new tree: caption 144, the settings' root-marker, background and caption colours, style
    // bits 0xAA, quantity style 1 and the default fore and highlight colours. False without a
    // control.
    bool onNewDocument() override;
    // Reads the container `path` (LoadTreeFile). A file that cannot be opened for reading shows
    // the framework's open-failure message with the system's text. False on any failure.
    bool onOpenDocument(const QString& path) override;
    // Writes the container to `path` (".qmk" added unless it ends so, in any case). False when
    // the access object lacks its interface; a write failure shows kIdsOperationFailed and throws
    // plat::appfw::UserException (the document stays modified, the old file unchanged).
    bool onSaveDocument(const QString& path) override;
    // The framework's close; then the main frame forgets the document.
    void onCloseDocument() override;
    // Save As with the studio's proposal: the path, or for a document without one its title cut
    // at the first of " #%;/\\" plus ".qmk". False when cancelled or failed.
    bool doSave(const QString& path, bool replace = true) override;

    // ---- reading and writing
    // Reads a published container into the control. 0 (and message 20080 with the path) when it
    // could not be read; 0 without a message when the access object lacks IArAccess.
    int LoadTreeFile(const QString& path);
    // Reads an XML tree file into the control; image files are looked for in its folder. 0 (and
    // message 20080 with the path) when it could not be read.
    int ImportXmlFile(const QString& path);
    // Writes the tree as an XML tree file at `path` and each image as a JPEG file beside it,
    // asking before an existing file is replaced. A write failure shows kIdsOperationFailed and
    // throws plat::appfw::UserException. False (with kIdsOperationFailed) when the access object
    // cannot be made or bound.
    bool ExportFiles(const QString& path);
    // Replaces dialog 207 for ExportFiles (tests); an empty function restores the dialog.
    void setExportReplacePrompt(ExportReplacePrompt prompt) { m_replacePrompt = std::move(prompt); }

    // ---- images
    // Stores the file `path` as an image named after the part after its last "/" or "\", with
    // its picture under `key` (empty: under the name). The name used, empty when nothing was
    // stored (no name, unreadable file, bytes no image).
    QString AddImageFile(const QString& path, const QString& key);
    QString AddThumbnailFile(const QString& path) { return AddImageFile(path, QString()); }
    QString AddIconFile(const QString& path) { return AddImageFile(path, QString()); }
    // Stores `bytes` as image `name` (or "name1.ext", "name2.ext"... when another image holds
    // the name) and adds its picture to the control under `key` (empty: the name). Answers the
    // name that holds these bytes, empty when they are no image or the picture failed.
    QString AddImageBytes(const QString& name, const QByteArray& bytes, const QString& key);
    // The bytes stored under image `name`, empty when none.
    QByteArray ImageBytes(const QString& name) const;
    // The image collection (names, bytes, decoded images, use counts).
    CImageCollection& images() { return *m_images; }

    // ---- use counts
    // Counts the colours and image names used below `node` (0: the whole tree, with the
    // painter's colours) along main parents, breadth first; an open or import re-keys the nodes
    // whose images were stored under other names. Ends with a refresh of the control.
    void CollectTreeUses(arbrix::NodeId node, arbrix::NodeId parent);
    // CollectTreeUses without the refresh at its end, for callers that count several branches
    // and refresh once when all are counted.
    void countTreeUses(arbrix::NodeId node, arbrix::NodeId parent);
    // ClearColorUses, ResetImageUses, then CollectTreeUses(0, 0).
    void RecountUses();
    // What RecountUses leaves where no node of the tree holds an image, from the tree's colour
    // uses as the caller's own walk counted them: each colour with its count, in the order
    // CollectTreeUses(0, 0) first meets them.
    void RecountUses(const std::vector<std::pair<OLE_COLOR, std::size_t>>& treeColors);
    // One use more of `color`; its first use refreshes the colour palette pane.
    void UseColor(OLE_COLOR color);
    // One use less; the last use removes the colour and refreshes the colour palette pane. A
    // colour not in use changes nothing.
    void ReleaseColor(OLE_COLOR color);
    void ClearColorUses();
    // The uses of `color` in the tree (0 when none).
    int ColorUses(OLE_COLOR color) const;
    // Every colour in use with its count.
    std::map<OLE_COLOR, int> colorUses() const;
    // The colours in use in the order of their first use, with their counts (the palette's
    // "This File" tab).
    const ColorPalettes& colors() const { return *m_colors; }
    // One more use of image `name`; on its first use with `makePicture` its picture is made
    // again from the stored image.
    void UseImage(const QString& name, bool makePicture);
    // One use less; at 0 with `removePicture` the picture leaves the control's images.
    void ReleaseImage(const QString& name, bool removePicture);
    void ResetImageUses();

    // ---- control binding
    // Binds to the first view's control (the view exchanges its data first when it has not).
    void BindControl();
    // Listens to the graph's NodeOrphaned (once); stops listening.
    void AdviseControlEvents();
    void UnadviseControlEvents();
    // The graph's event handler: a node lost its last parent.
    void NodeOrphaned(arbrix::NodeId node);
    // The bound control wrapper, null when none.
    CArX* arx() const { return m_arx; }
    arbrix::IArGraph2* graph() const { return m_graph.get(); }
    arbrix::IArDataStandard* data() const { return m_data.get(); }
    arbrix::IArPainterStandard* painter() const { return m_painter.get(); }

    // ---- snapshots (copies, pastes and the undo records)
    // The subtree of `node` (0: the whole tree) as snapshot text in a new global block that the
    // caller frees; with `reserve` the written nodes' ids are kept out of reuse. Throws
    // CQMMemException or a plat::appfw exception.
    HGLOBAL WriteArvSnapshot(arbrix::NodeId node, bool reserve);
    // Reads the snapshot in `block` under `node` with the wait cursor shown: with the ids it
    // names, each reserved (`keptIds`), or with fresh ids. Image keys pass TranslateImageKey.
    // Throws CQMMemException; a failed read changes nothing.
    void ReadArvSnapshot(arbrix::NodeId node, HGLOBAL block, bool keptIds);
    // Hands the ids of the snapshot in `block` back to the graph.
    void ReleaseSnapshotIds(HGLOBAL block);
    // The snapshot writer's report of an image key a written node uses: with a packer (a copy
    // in progress) the stored image of that name goes into it, once.
    void AddImageForKey(std::u16string_view key) override;
    // The key a pasted node carries for `key`: mapped through the paste's key map when one
    // holds it; the image is then counted as used, its picture made when it had none.
    QString TranslateImageKey(const QString& key);
    // The image-record packer of the copy in progress (null when none); the copy owns its
    // life: set at its start, reset at its end.
    CImageBitsPacker* imagePacker() const { return m_packer.get(); }
    void setImagePacker(std::unique_ptr<CImageBitsPacker> packer);
    // The key map of the block being pasted: image name in the block -> the document's key.
    void setPasteKeyMap(std::unique_ptr<QHash<QString, QString>> keys);
    const QHash<QString, QString>* pasteKeyMap() const { return m_pasteKeys.get(); }

    // ---- paste and drop parsers: foreign data as new nodes under `target` (shown under
    // `parent`), or beside it with `asSibling`, one record per node in the open undo step. A
    // null block does nothing.
    // A CF_HDROP block: one node per file or folder.
    void DropFiles(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL files, bool asSibling);
    // "HTML Format" bytes (UTF-8 with their header): one node per anchor; the count added.
    int PasteHtml(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL html, bool asSibling);
    // Text as CF_UNICODETEXT (UTF-16, NUL-terminated): one node for the link.
    void PasteUrl(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL url, bool asSibling);
    // Text as CF_UNICODETEXT: one node per non-empty line.
    void PasteText(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL text, bool asSibling);

    // ---- SnapshotDocument, ArvReaderDocument
    arbrix::IArX* SnapshotControl() override;
    arbrix::IArX* arvControl() override { return SnapshotControl(); }
    void arvUseColor(OLE_COLOR color) override { UseColor(color); }
    void arvReleaseColor(OLE_COLOR color) override { ReleaseColor(color); }
    std::u16string arvUseImage(const std::u16string& key) override;
    void arvReleaseImage(const std::u16string& key) override;
    void arvUnadviseGraph() override { UnadviseControlEvents(); }
    void arvAdviseGraph() override { AdviseControlEvents(); }

    QString baseContentUrl() const { return m_baseContentUrl; }
    void setBaseContentUrl(const QString& url) { m_baseContentUrl = url; }
    UndoManager& undoManager() { return *m_undo; }

    // ---- the document's commands
    // Undo and Redo: the newest step of the history, then the main frame's panes are refreshed.
    // A failed step shows kIdsOperationFailed and throws plat::appfw::UserException.
    void OnEditUndo();
    void OnEditRedo();
    // Enabled while there is a step to undo (redo); the text names it ("&Undo Add Child\tCtrl+Z"),
    // or is the plain "&Undo\tCtrl+Z" ("&Redo\tCtrl+Y").
    void OnUpdateEditUndo(plat::appfw::CmdUI& ui);
    void OnUpdateEditRedo(plat::appfw::CmdUI& ui);
    // Pane 148: disabled without a control, else "n node(s)" or "n nodes, s selected".
    void OnUpdateStatusPane(plat::appfw::CmdUI& ui);
    // Send Mail: saves first when modified or never saved (asking 154), then opens a mail with
    // subject 152 and body 153.
    void OnSendMail();
    // Whether Remove Duplicate can run: a current node with more than one parent, exactly one
    // node selected and the extended graph at hand.
    void OnUpdateRemoveDuplicate(plat::appfw::CmdUI& ui);
    // Export to XML: asks for a .qmf file, then ExportFiles.
    void OnExportXml();
    // Publish: saves first when modified or never saved (asking 267), runs the publish wizard
    // and sends the tree, its scripts, readme and sample pages where the wizard says
    // (publish.h).
    void OnPublish();

    // ---- the current node and the selection
    // Makes (node, parent) the current node: clears the selection first when `clearSelection`,
    // adds the node to it, and with `refresh` brings it into view (when a node was current
    // before) and repaints the control. The panes follow.
    virtual void SetCurrentNode(arbrix::NodeId node, arbrix::NodeId parent, bool clearSelection,
                                bool refresh);
    // The current node and its parent (0, 0 when none).
    void GetCurrentNode(arbrix::NodeId& node, arbrix::NodeId& parent) const;
    // Whether `node` is selected.
    virtual bool IsSelected(arbrix::NodeId node) const;
    // Takes `node` out of the selection (the view's Ctrl+click); the current node goes with it.
    virtual void Deselect(arbrix::NodeId node);
    // Extends the selection from the current node to (node, parent) (the view's Shift+click).
    virtual void ExtendSelectionTo(arbrix::NodeId node, arbrix::NodeId parent);
    // The number of selected nodes; whether there is any.
    LONG GetSelectionCount() const;
    bool HasSelection() const { return GetSelectionCount() > 0; }
    // The node selected last, 0 when none.
    arbrix::NodeId GetLastSelectedNode() const;
    // Calls `visit` for each selected node, as the selection stood before the first call; with
    // `clearSelection` the selection is emptied first.
    void ForEachSelectedNode(const std::function<void(arbrix::NodeId)>& visit, bool clearSelection);
    // Refreshes the node pane and Find and Replace.
    void UpdatePanes();

    // ---- selection and navigation commands
    void OnSelectChildren(bool keepSelection);          // F3; Shift+F3 keeps the selection
    void OnSelectBranch();                              // F4
    void SelectParent(bool clearSelection);             // F5, Shift+F5
    void SelectFirstChild(bool clearSelection);         // F6, Shift+F6
    void SelectSibling(bool next, bool clearSelection); // F7, F8 and their Shift forms
    // The next (previous) node at the depth of `node` shown under `parent`, wrapping through the
    // root; kIdsOperationFailed and plat::appfw::UserException when the walk fails or meets a node
    // twice.
    void FindCousin(arbrix::NodeId node, arbrix::NodeId parent, bool next, arbrix::NodeId& cousin,
                    arbrix::NodeId& cousinParent);
    void CenterOnNode(); // F2
    void CenterOnRoot(); // Shift+F2

    // ---- tree edit commands
    // The selected nodes that lie in no other selected node's branch, breadth first.
    std::vector<arbrix::NodeId> CollectTopmostSelection() const;
    // The parent through which `node` is shown: its only parent, else the first under which it
    // is expanded, else 0.
    arbrix::NodeId GetDisplayedParent(arbrix::NodeId node) const;
    // The node to make current once the selection is removed, and its parent.
    void FindSurvivingNode(arbrix::NodeId& node, arbrix::NodeId& parent) const;
    // Makes (node, parent) visible and anchors the view on it where it now stands.
    void RevealNode(arbrix::NodeId node, arbrix::NodeId parent);
    // FindSurvivingNode, then RevealNode on the result.
    void PrepareRemoval(arbrix::NodeId& node, arbrix::NodeId& parent);
    // The length of the first run of selected children of `parent`, and its ends (the root's
    // children make a ring in the radial layout).
    int GetSelectedChildRun(arbrix::NodeId parent, arbrix::NodeId& first,
                            arbrix::NodeId& last) const;
    bool CanInsertParent() const;
    bool CanDeleteOnlySelected() const;
    bool CanPasteAsDuplicate() const;
    void OnEditCut();
    void OnEditCopy();
    void OnPasteAsChild();
    void OnPasteAsSibling();
    void OnPasteAsDuplicate();
    void OnAddChild();
    void OnInsertSibling();
    void OnInsertParent();
    void OnDeleteBranch();
    void OnDeleteOnlySelected();
    void OnImportBranch();
    void OnRemoveDuplicate();
    // The drop actions' entry points: one step each.
    void MoveSibling(arbrix::NodeId node, arbrix::NodeId parent, arbrix::NodeId target);
    void AddDroppedNode(arbrix::NodeId parent, arbrix::NodeId sibling);
    void DropFilesStep(arbrix::NodeId node, arbrix::NodeId parent, HGLOBAL data);
    // The number of nodes the HTML gave.
    int DropHtmlStep(arbrix::NodeId node, arbrix::NodeId parent, HGLOBAL data);
    void DropTextStep(arbrix::NodeId node, arbrix::NodeId parent, HGLOBAL data);
    void DropUrlStep(arbrix::NodeId node, arbrix::NodeId parent, HGLOBAL data);
    // Records an import's branches under `target` as one step (nothing when none were added); a
    // childless root that got exactly one child is replaced by it. Ends with a refresh.
    void RecordImport(arbrix::NodeId target, arbrix::NodeId parent, LONG childCount, LONG added);
    // ---- the clipboard
    // Puts the subtrees of `nodes` on the clipboard as the studio's private block (with their
    // images, and text, HTML, links and a picture for other programs); with `cut` each subtree
    // is removed in the open step, but only once the block is on the clipboard. False (nothing
    // removed) when the clipboard cannot be opened or the block cannot be put there.
    bool CopyToClipboard(const std::vector<arbrix::NodeId>& nodes, bool cut);
    // Pastes the clipboard's best format under the current node, or beside it with `asSibling`.
    void PasteFromClipboard(bool asSibling);
    // Pastes one private block: its images, then one record per subtree. A block whose lengths
    // do not fit its bytes is refused with a message, and nothing changes.
    void PasteStudioBlock(arbrix::NodeId node, arbrix::NodeId parent, const QByteArray& block,
                          bool asSibling);
    // Whether the clipboard offers a format Paste can take.
    bool CanPaste() const;

    // The roots of the subtrees the last Copy put on the clipboard.
    const std::vector<arbrix::NodeId>& copiedNodes() const { return m_copied; }

    // The URL of `node`: its Tag without blanks at either end, joined to the document's base
    // content URL (an absolute one stays as it is); empty when the Tag is blank or unreadable.
    virtual QString GetNodeUrl(arbrix::NodeId node) const;

    // ---- properties (docprops.cpp)
    // The caption's and the tree's properties, refilled into the document's own record. When a
    // control call fails the record is reset and `ok` (when given) false; no message is shown.
    const CaptionProperties& GetCaptionProperties(bool* ok = nullptr);
    const GlobalProperties& GetGlobalProperties(bool* ok = nullptr);
    // Resets `record` and merges every selected node into it; false (record reset) on failure.
    // A node selected after the last call is merged alone (see m_selectionProperties).
    bool GetSelectionProperties(NodeProperties& record);
    // The tree's nodes or links changed (a record applied or taken back, the uses counted
    // again, a node orphaned): the merged selection properties are read afresh.
    void NoteTreeChanged() { ++m_treeChanges; }

    // The setters. Each opens one undo step (or, with `continueStep` 1 while its own step is
    // still the open one, takes that step's records back and records into it, so that a gesture
    // stays one step), adds its records, then repaints the control. A value out of range shows
    // its message and changes nothing; a failing record shows kIdsOperationFailed, the step's
    // records are taken back and plat::appfw::UserException is thrown. Colours are stored as
    // palette-relative (0x02000000 added); only colours whose high byte is 0 or 2 are taken.
    void SetCaptionText(const QString& text, int continueStep);
    void SetCaptionColor(OLE_COLOR color, int continueStep);
    void SetCaptionFont(const FontAttributes& font);
    void SetTextFont(const FontAttributes& font);
    void SetLayout(LONG layout);
    void SetStretchFactor(double stretch, int continueStep);
    void SetThumbnailPosition(LONG arrangement);
    void SetTextLength(LONG mode);
    // Highlight and spotlight colours together.
    void SetHighlightColor(OLE_COLOR color, int continueStep);
    void SetBackgroundColor(OLE_COLOR color, int continueStep);
    // Repaints nothing.
    void SetBaseContentUrl(const QString& url, int continueStep);
    void SetQuantityStyle(LONG style);
    // The node setters act on every selected node; with none they do nothing at all.
    void SetNodeText(const QString& text, int continueStep);
    void SetNodeToolTip(const QString& text, int continueStep);
    void SetNodeUrl(const QString& url, int continueStep);
    void SetNodeQuantity(double quantity, int continueStep);
    void SetNodeFillColor(OLE_COLOR color, int continueStep);
    void SetNodeTextColor(OLE_COLOR color, int continueStep);
    void SetLinkColor(OLE_COLOR color, int continueStep);
    void SetNodeQuantityColor(OLE_COLOR color, int continueStep);
    // An image key of the document's images; empty for none.
    void SetNodeIcon(const QString& key, int continueStep);
    void SetNodeThumbnail(const QString& key, int continueStep);

    // Find and Replace: opens the step its per-node calls below record into.
    void BeginReplaceTextStep();
    void BeginReplaceColorStep();
    // One node's record in the open step (applied at once); failures as for the setters.
    void AddNodeTextRecord(arbrix::NodeId node, const QString& text);
    void AddNodeToolTipRecord(arbrix::NodeId node, const QString& text);
    void AddNodeUrlRecord(arbrix::NodeId node, const QString& url);
    void AddNodeQuantityRecord(arbrix::NodeId node, double quantity);
    void AddNodeFillColorRecord(arbrix::NodeId node, OLE_COLOR color);
    void AddNodeTextColorRecord(arbrix::NodeId node, OLE_COLOR color);
    // One record per parent of `node`; none for the root.
    void AddLinkColorRecords(arbrix::NodeId node, OLE_COLOR color);
    void AddNodeQuantityColorRecord(arbrix::NodeId node, OLE_COLOR color);
    void AddNodeIconRecord(arbrix::NodeId node, const QString& key);
    void AddNodeThumbnailRecord(arbrix::NodeId node, const QString& key);

    // The action that moves `node` among the children of `parent` while `view` drags it; null
    // without a bound graph or a parent. Ownership passes to the caller.
    virtual std::unique_ptr<CDropAction>
    CreateSiblingMoveAction(CQuillmapView& view, arbrix::NodeId node, arbrix::NodeId parent);
    // The action that drops data of `format` on `view`; null without a bound graph. Ownership
    // passes to the caller.
    virtual std::unique_ptr<CDropAction> CreateDropAction(CQuillmapView& view, DropFormat format);

private:
    // The bound control; plat::appfw::ComError (E_POINTER) when there is none.
    CArX& control() const;
    // Routes the edit, selection and navigation commands to their handlers.
    void registerEditCommands();
    // Whether the clipboard holds the private block this document's copy put there.
    bool ownsStudioClipboard() const;
    // Opens the setter's step, or continues it (see the setters).
    void openPropertyStep(UndoLabels labels, int continueStep);
    // A setter's run: message `refusal` when it is not 0, else the step opened or continued,
    // `records` added in order and, with `refresh`, the control repainted. The node setters'
    // run adds the records `add` makes for each selected node, and nothing without a selection.
    using PropertyRecords = std::vector<std::unique_ptr<UndoRecord>>;
    void changeProperty(unsigned refusal, UndoLabels labels, int continueStep,
                        PropertyRecords records, bool refresh = true);
    void setNodeProperty(unsigned refusal, UndoLabels labels, int continueStep,
                         const std::function<void(arbrix::NodeId)>& add);

    // One access object for one operation, with the document's sink advised on its events
    // (disconnected when the session goes).
    struct AccessSession {
        plat::com::ComPtr<araccess::IArAccess> access;
        plat::com::ComPtr<IConnectionPoint> point;
        DWORD cookie = 0;
        void end();
        ~AccessSession() { end(); }
    };
    enum class AccessResult { Ready, Silent, Failed };
    // Makes the access object of `clsid`, binds the control as its Ar and, with `events`,
    // advises the document's sink on them. Silent: the object lacks IArAccess or the advise
    // failed; Failed: the object could not be made or bound.
    AccessResult openAccess(const CLSID& clsid, const plat::com::DispatchTable* events,
                            AccessSession& session);
    // openAccess, true when Ready; a Failed open runs `reportFailure` first.
    bool startAccess(const CLSID& clsid, const plat::com::DispatchTable* events,
                     AccessSession& session, const std::function<void()>& reportFailure);
    void onAccessEvent(int position, std::span<plat::com::Variant* const> args);
    void visitUses(arbrix::NodeId node, arbrix::NodeId parent, bool main);
    void usePainterColors();
    QString mappedImage(const QString& key, const QString& prefix) const;
    void useNodeImage(arbrix::NodeId node, bool icon);
    bool makePicture(const QString& name, const QString& key);
    bool makePictureFrom(const plat::imaging::ImageDescriptor& image, const QString& key);
    void removePicture(const QString& key);
    bool hasPicture(const QString& key);

    // The selection properties as last merged, so that selecting nodes one at a time (each
    // selection refreshing the node pane) costs one merge each instead of a read of the whole
    // selection each. The next read merges `added` alone when, since the last read, no tree
    // change was noted and the selection changed only by SetCurrentNode adding `added` at its
    // end; any other read merges the whole selection.
    struct SelectionProperties {
        bool valid = false;
        std::uint64_t treeChanges = 0;
        LONG count = 0;
        arbrix::NodeId added = 0;
        bool linkSeen = false;
        NodeProperties record;
    };
    // Merges `node`, the record's next node, into `cache.record`.
    void mergeNodeProperties(SelectionProperties& cache, arbrix::NodeId node);
    // SetCurrentNode is about to add `node` at the selection's end (or to change it otherwise:
    // `node` 0).
    void noteSelectionChange(arbrix::NodeId node);

    std::unique_ptr<UndoManager> m_undo;
    SelectionProperties m_selectionProperties;
    std::uint64_t m_treeChanges = 0;
    arbrix::NodeId m_currentNode = 0;
    arbrix::NodeId m_currentParent = 0;
    std::vector<arbrix::NodeId> m_copied;
    std::unique_ptr<CImageCollection> m_images;
    std::unique_ptr<CImageBitsPacker> m_packer;
    // The bound control's own interface, for the snapshot reader and writer.
    plat::com::ComPtr<arbrix::IArX> m_controlInterface;
    IDispatch* m_controlDispatch = nullptr;
    std::unique_ptr<QHash<QString, QString>> m_pasteKeys;
    std::unique_ptr<ColorPalettes> m_colors;
    // While an open or import runs: the access object's image key -> the stored image's name.
    std::unique_ptr<QHash<QString, QString>> m_imageKeys;
    // While an open or import runs: the pixels its pictures decode to, against the budget.
    std::unique_ptr<plat::imaging::PixelBudget> m_readPixels;
    QString m_baseContentUrl;
    CArX* m_arx = nullptr;
    plat::com::ComPtr<arbrix::IArGraph2> m_graph;
    plat::com::ComPtr<arbrix::IArDataStandard> m_data;
    plat::com::ComPtr<arbrix::IArPainterStandard> m_painter;
    plat::com::ComPtr<araccess::IArAccess> m_container;
    plat::com::ComPtr<araccess::IArAccess> m_xml;
    QString m_xmlFolder;
    // The bitmaps behind the pictures the document added to the control (pictures do not own
    // their bitmaps); freed with the control's images.
    std::vector<std::unique_ptr<plat::imaging::ImageDescriptor>> m_pictureImages;
    // Reading errors reported by the access object during the current read.
    int m_readErrors = 0;
    plat::com::ComPtr<plat::com::EventSink> m_accessSink;
    plat::com::ComPtr<plat::com::EventSink> m_graphSink;
    plat::com::ComPtr<IConnectionPoint> m_graphPoint;
    DWORD m_graphCookie = 0;
    ExportReplacePrompt m_replacePrompt;
    CaptionProperties m_captionProperties;
    GlobalProperties m_globalProperties;
};

} // namespace qm::studio
