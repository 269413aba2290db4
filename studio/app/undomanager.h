// SPDX-License-Identifier: MIT
// The document's undo history. An edit opens a step named by the string ids of its Undo and
// Redo texts and hands the manager one record per elementary change; the manager applies each
// record at once and keeps it, so Undo and Redo replay the step backwards or forwards. It keeps
// the document's modified flag in step with the history, saves the control's view and the
// current node when a step begins and brings them back on undo and redo, and turns any failure
// inside an edit into message kIdsOperationFailed and an abandoned command
// (plat::appfw::UserException).
//
//   UndoManager& undo = doc.undoManager();
//   undo.BeginStep(kUndoAddChild);
//   undo.AddRecord(std::make_unique<AddChildRecord>(parent));   // applied here
//   undo.Undo();                                                // view, tree and current node back
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "arbrix/typelib.h"
#include "platform/com/variant.h"
#include "studio/res/ids.h"

namespace qm {
class CArX;
}

namespace qm::studio {

class CQuillmapDoc;

// The step count that undo and redo hand the control's view animation, by reference: the 32-bit
// integer 8 at start. The control writes back the frames it used, and later calls pass that on.
plat::com::Variant& sharedAnimationSteps();

// The control's view: the node the view is anchored on, where that node stands, the stretch, and
// the parent through which the anchor is shown (a 32-bit integer; 0: the anchor is the root).
// Every operation raises the control's failure as a plat::appfw exception.
struct ViewState {
    arbrix::NodeId node = 0;
    float x = 0;
    float y = 0;
    double stretch = 0;
    plat::com::Variant parent;

    // Reads the control's view.
    void Save(CArX& control);
    // The view that shows `node` (under `parent`) where it stands now, at the current stretch.
    void SetForNode(CArX& control, arbrix::NodeId node, arbrix::NodeId parent);
    // Puts the view back, moving there in an animation when `animate`. An anchor shown as the
    // root stands for whatever node is the root now, since an edit may have given the tree
    // another one.
    void Restore(CArX& control, bool animate);
};

// One elementary change of the tree. A record makes its change in Apply and takes it back in
// Revert; both report a failure by throwing (anything: the manager catches it). A record whose
// step leaves the history (trimmed, or redo no longer possible) is only deleted: node ids it
// reserved stay reserved, since a newer step may bring those nodes back.
class UndoRecord {
public:
    virtual ~UndoRecord() = default;
    // Makes the change: when the record is added and again on every redo.
    virtual void Apply(CQuillmapDoc& doc) = 0;
    // Takes the change back: on undo, and when its step is abandoned.
    virtual void Revert(CQuillmapDoc& doc) = 0;
};

// One undoable edit: its records in the order they were added (owned), the string ids of its
// Undo and Redo texts, and the view and current node from before the edit.
class UndoStep {
public:
    UndoStep(unsigned undoLabelId, unsigned redoLabelId);
    ~UndoStep();
    UndoStep(const UndoStep&) = delete;
    UndoStep& operator=(const UndoStep&) = delete;

    unsigned undoLabelId() const { return m_undoLabelId; }
    unsigned redoLabelId() const { return m_redoLabelId; }
    const ViewState& viewState() const { return m_view; }
    arbrix::NodeId currentNode() const { return m_currentNode; }
    arbrix::NodeId currentParent() const { return m_currentParent; }
    bool isEmpty() const { return m_records.empty(); }
    // A step whose records stay still as they change the tree, animated once at its end (a step
    // of many nodes would otherwise play every node's change in turn).
    bool animatesOnce() const { return m_animateOnce; }
    void setAnimatesOnce() { m_animateOnce = true; }

    // Keeps the control's view and the document's current node and parent. Throws when the
    // control fails or the document has none.
    void SaveState(CQuillmapDoc& doc);
    // Adds `record` at the end.
    void Append(std::unique_ptr<UndoRecord> record);
    // Moves the view back (animated), takes the records back, last first, then makes the saved
    // node current again. When the saved anchor is a node the edit removed, or the root, the
    // view moves back after the records, which bring the anchor back.
    void Undo(CQuillmapDoc& doc);
    // Moves the view back (animated), makes the saved node current, applies the records, first
    // first, and redraws the tree as they left it.
    void Redo(CQuillmapDoc& doc);
    // Takes back and deletes the records, last first. A record whose Revert throws is deleted
    // all the same; the exception leaves the records before it in the step.
    void RevertAll(CQuillmapDoc& doc);
    // Deletes the last record without taking it back (one whose Apply failed).
    void dropLast();

private:
    std::vector<std::unique_ptr<UndoRecord>> m_records;
    unsigned m_undoLabelId;
    unsigned m_redoLabelId;
    ViewState m_view;
    arbrix::NodeId m_currentNode = 0;
    arbrix::NodeId m_currentParent = 0;
    bool m_animateOnce = false;
};

// The history of one document: the undo list (newest first; its head is the open step while an
// edit goes on) and the redo list (most recently undone first), and the change counter that
// says how far the tree is from its file.
//
// A step joins the history with its first record: only then is the redo list emptied, the
// history trimmed to `MaxUndoSteps` and the counter raised, so a command that adds nothing
// leaves no trace. The open step closes at the next BeginStep, Undo, Redo or save; records then
// have no step to join.
class UndoManager {
public:
    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // The document the history belongs to (not owned; it owns the manager).
    void BindDocument(CQuillmapDoc& doc);

    // Opens a step with the string ids of its Undo and Redo texts, saving the view and the
    // current node. On failure: kIdsOperationFailed, then plat::appfw::UserException.
    void BeginStep(unsigned undoLabelId, unsigned redoLabelId);
    void BeginStep(UndoLabels labels) { BeginStep(labels.undo, labels.redo); }
    // Adds `record` (null: nothing) to the open step and applies it. Without an open step, or when
    // Apply fails: the step's records are taken back, the step leaves the history,
    // kIdsOperationFailed is shown and plat::appfw::UserException thrown.
    void AddRecord(std::unique_ptr<UndoRecord> record);
    // Makes the open step one that animates once: its records leave the animation to whoever
    // ends the step, and on undo and redo the step plays one animation after its records.
    void AnimateStepOnce();
    // Whether the records now being applied or taken back are to stay still.
    bool animationsHeld() const { return m_holdAnimations > 0; }

    // Takes back and deletes the records of the open step, last first, and leaves it open and
    // empty, so a gesture that goes on can record its values against those from before it began.
    // False when no step is open. A failure as for AddRecord.
    bool RevertOpenStep();
    // Whether the open step (begun, or heading the undo list) carries these labels.
    bool IsOpenStep(unsigned undoLabelId, unsigned redoLabelId) const;
    // Replays the newest step of the undo (redo) list and moves it to the other list; nothing
    // when that list is empty. On failure the step is lost to both lists, kIdsOperationFailed is
    // shown and plat::appfw::UserException thrown.
    void Undo();
    void Redo();
    bool CanUndo() const { return !m_undo.empty(); }
    bool CanRedo() const { return !m_redo.empty(); }
    // The Undo item's text: the newest undo step's label, or "&Undo", then "\tCtrl+Z".
    QString GetUndoText() const;
    // The Redo item's text: the newest redo step's label, or "&Redo", then "\tCtrl+Y".
    QString GetRedoText() const;

    // The document was written: the counter goes back to 0 and the open step closes.
    void saved();
    // The document holds another tree: both lists go, the counter is 0.
    void clear();

    // The change counter: +1 per step that joined the history or was redone, -1 per undo, 0 at
    // the last save.
    int counter() const { return m_counter; }
    // Whether the tree differs from its file: the counter is not 0, or the way back to the file
    // was lost (a step replaced undone steps that led there, or an edit failed part-way).
    bool isModified() const { return m_counter != 0 || m_savedStateLost; }

    // Called before each added record is applied; what it throws fails the record as a failing
    // control call in its Apply would (tests reach the failure path of any edit through it).
    void setApplyCheck(std::function<void()> check) { m_applyCheck = std::move(check); }

private:
    // The history's limit: the profile's MaxUndoSteps, at least 1.
    static std::size_t maxSteps();
    // Closes the open step; a begun step that got no record is dropped.
    void closeStep();
    // Takes the open step out of the history and takes its records back, last first, each one
    // even when another fails.
    void abandonOpenStep();
    // Ends a failed operation: the document stays modified until saved, kIdsOperationFailed is
    // shown and plat::appfw::UserException thrown.
    [[noreturn]] void fail();
    void publish();

    CQuillmapDoc* m_doc = nullptr;
    std::deque<std::unique_ptr<UndoStep>> m_undo;
    std::deque<std::unique_ptr<UndoStep>> m_redo;
    // A begun step that has no record yet; it joins the undo list with its first record.
    std::unique_ptr<UndoStep> m_pending;
    // Whether the undo list's head is the open step.
    bool m_headOpen = false;
    int m_counter = 0;
    bool m_savedStateLost = false;
    int m_holdAnimations = 0;
    std::function<void()> m_applyCheck;
};

} // namespace qm::studio
