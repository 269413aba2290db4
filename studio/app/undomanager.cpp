// SPDX-License-Identifier: MIT
#include "studio/app/undomanager.h"

#include <algorithm>

#include "arbrix/graph.h"
#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "studio/app/doc.h"
#include "studio/app/docinternal.h"
#include "studio/res/ids.h"
#include "studio/data/settings.h"

namespace qm::studio {

using internal::check;
using internal::need;
using plat::com::ComPtr;
using plat::com::Variant;

namespace {

CArX& boundControl(CQuillmapDoc& doc)
{
    CArX* control = doc.arx();
    if (!control || !control->isBound())
        throw plat::appfw::ComError(E_POINTER);
    return *control;
}

// Whether the view's anchor stands in the tree now under the parent it was shown through. An
// anchor shown as the root never does: it stands for whatever root the tree has once the
// records are through.
bool anchorStandsUnderItsParent(const ViewState& view, CArX& control)
{
    if (view.parent.vt == VT_EMPTY)
        return false;
    Variant shownUnder;
    if (FAILED(plat::com::VariantChangeType(&shownUnder, view.parent, 0, VT_I4)) ||
        shownUnder.lVal == 0)
        return false;
    const auto graph = control.GetGraph().as<arbrix::IArGraph>();
    arbrix::LinkId link = 0;
    return graph && SUCCEEDED(graph->GetLinkBetween(shownUnder.lVal, view.node, &link)) &&
           link != 0;
}

} // namespace

Variant& sharedAnimationSteps()
{
    static Variant steps(LONG(8));
    return steps;
}

// ---- ViewState

void ViewState::Save(CArX& control)
{
    Variant shownUnder(LONG(0));
    control.GetViewState(&node, &x, &y, &stretch, &shownUnder);
    parent = shownUnder;
}

void ViewState::SetForNode(CArX& control, arbrix::NodeId anchor, arbrix::NodeId shownUnder)
{
    node = anchor;
    parent = Variant(LONG(shownUnder));
    stretch = control.GetStretchFactor();
    bool visible = false;
    control.GetNodePosition(anchor, &x, &y, &visible, parent);
}

void ViewState::Restore(CArX& control, bool animate)
{
    LONG shownUnder = 0;
    if (parent.vt != VT_EMPTY) {
        Variant converted;
        check(plat::com::VariantChangeType(&converted, parent, 0, VT_I4));
        shownUnder = converted.lVal;
    }
    arbrix::NodeId anchor = node;
    if (shownUnder == 0) {
        const auto graph = control.GetGraph().as<arbrix::IArGraph>();
        check(need(graph)->get_Root(&anchor));
    }
    const Variant parentArg(shownUnder);
    if (animate)
        control.AnimateNodeToPoint(anchor, x, y, Variant(stretch), &sharedAnimationSteps(),
                                   parentArg);
    else
        control.SetViewState(anchor, x, y, stretch, parentArg);
}

// ---- UndoStep

UndoStep::UndoStep(unsigned undoLabelId, unsigned redoLabelId)
    : m_undoLabelId(undoLabelId)
    , m_redoLabelId(redoLabelId)
{}

UndoStep::~UndoStep() = default;

void UndoStep::SaveState(CQuillmapDoc& doc)
{
    m_view.Save(boundControl(doc));
    doc.GetCurrentNode(m_currentNode, m_currentParent);
}

void UndoStep::Append(std::unique_ptr<UndoRecord> record)
{
    m_records.push_back(std::move(record));
}

void UndoStep::Undo(CQuillmapDoc& doc)
{
    CArX& control = boundControl(doc);
    // The view goes back first, so the records' changes play in the view of before the edit.
    // An anchor the edit took out of the tree can only be shown once the records brought it
    // back, and a root anchor means the root the records leave.
    const bool viewFirst = anchorStandsUnderItsParent(m_view, control);
    if (viewFirst)
        m_view.Restore(control, true);
    doc.NoteTreeChanged();
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it)
        (*it)->Revert(doc);
    if (!viewFirst)
        m_view.Restore(control, true);
    doc.SetCurrentNode(m_currentNode, m_currentParent, true, true);
}

void UndoStep::Redo(CQuillmapDoc& doc)
{
    CArX& control = boundControl(doc);
    m_view.Restore(control, true);
    doc.SetCurrentNode(m_currentNode, m_currentParent, true, true);
    doc.NoteTreeChanged();
    for (const auto& record : m_records)
        record->Apply(doc);
    // A property record writes its value without drawing it: the view shows what the tree
    // holds now, not what it held before the records ran.
    control.Refresh(Variant(true));
}

void UndoStep::RevertAll(CQuillmapDoc& doc)
{
    while (!m_records.empty()) {
        const std::unique_ptr<UndoRecord> record = std::move(m_records.back());
        m_records.pop_back();
        doc.NoteTreeChanged();
        record->Revert(doc);
    }
}

void UndoStep::dropLast()
{
    if (!m_records.empty())
        m_records.pop_back();
}

// ---- UndoManager

UndoManager::UndoManager() = default;

UndoManager::~UndoManager() = default;

void UndoManager::BindDocument(CQuillmapDoc& doc)
{
    m_doc = &doc;
}

std::size_t UndoManager::maxSteps()
{
    // No fewer than one: a step trimmed as it joins would leave its records unrecorded.
    return std::size_t(std::max(settings().maxUndoSteps, 1));
}

namespace {

// Holds the records' animations while a step that animates once is replayed, then plays one.
class AnimationHold {
public:
    AnimationHold(int& held, bool active)
        : m_held(held)
        , m_active(active)
    {
        if (m_active)
            ++m_held;
    }
    ~AnimationHold()
    {
        if (m_active)
            --m_held;
    }
    AnimationHold(const AnimationHold&) = delete;
    AnimationHold& operator=(const AnimationHold&) = delete;

private:
    int& m_held;
    bool m_active;
};

void animateOnce(CQuillmapDoc& doc)
{
    if (CArX* arx = doc.arx(); arx && arx->isBound())
        arx->AnimateEdits(&sharedAnimationSteps());
}

} // namespace

void UndoManager::BeginStep(unsigned undoLabelId, unsigned redoLabelId)
{
    closeStep();
    auto step = std::make_unique<UndoStep>(undoLabelId, redoLabelId);
    try {
        step->SaveState(*m_doc);
    } catch (...) {
        fail();
    }
    m_pending = std::move(step);
}

void UndoManager::AddRecord(std::unique_ptr<UndoRecord> record)
{
    if (!record)
        return;
    if (!m_pending && !m_headOpen)
        fail();
    if (m_pending) {
        // The step joins the history: the undone steps can no longer be redone. When they led
        // back to the file, the file's state is out of reach until the next save.
        if (m_counter < 0)
            m_savedStateLost = true;
        m_redo.clear();
        m_undo.push_front(std::move(m_pending));
        m_headOpen = true;
        while (m_undo.size() > maxSteps())
            m_undo.pop_back();
        ++m_counter;
        publish();
    }
    UndoStep& step = *m_undo.front();
    UndoRecord* added = record.get();
    step.Append(std::move(record));
    AnimationHold hold(m_holdAnimations, step.animatesOnce());
    try {
        if (m_applyCheck)
            m_applyCheck();
        m_doc->NoteTreeChanged();
        added->Apply(*m_doc);
    } catch (...) {
        // The failed record is not taken back: what it did before it failed is unknown.
        step.dropLast();
        abandonOpenStep();
        fail();
    }
}

void UndoManager::AnimateStepOnce()
{
    if (m_pending)
        m_pending->setAnimatesOnce();
    else if (m_headOpen)
        m_undo.front()->setAnimatesOnce();
}

bool UndoManager::RevertOpenStep()
{
    if (m_pending)
        return true;
    if (!m_headOpen)
        return false;
    try {
        m_undo.front()->RevertAll(*m_doc);
    } catch (...) {
        abandonOpenStep();
        fail();
    }
    // Empty again, the step leaves the history until a record comes.
    m_pending = std::move(m_undo.front());
    m_undo.pop_front();
    m_headOpen = false;
    --m_counter;
    publish();
    return true;
}

bool UndoManager::IsOpenStep(unsigned undoLabelId, unsigned redoLabelId) const
{
    const UndoStep* open = m_pending.get();
    if (!open && m_headOpen)
        open = m_undo.front().get();
    return open && open->undoLabelId() == undoLabelId && open->redoLabelId() == redoLabelId;
}

void UndoManager::Undo()
{
    closeStep();
    if (m_undo.empty())
        return;
    std::unique_ptr<UndoStep> step = std::move(m_undo.front());
    m_undo.pop_front();
    try {
        {
            AnimationHold hold(m_holdAnimations, step->animatesOnce());
            step->Undo(*m_doc);
        }
        if (step->animatesOnce())
            animateOnce(*m_doc);
    } catch (...) {
        step.reset();
        fail();
    }
    m_redo.push_front(std::move(step));
    --m_counter;
    publish();
}

void UndoManager::Redo()
{
    closeStep();
    if (m_redo.empty())
        return;
    std::unique_ptr<UndoStep> step = std::move(m_redo.front());
    m_redo.pop_front();
    try {
        {
            AnimationHold hold(m_holdAnimations, step->animatesOnce());
            step->Redo(*m_doc);
        }
        if (step->animatesOnce())
            animateOnce(*m_doc);
    } catch (...) {
        step.reset();
        fail();
    }
    m_undo.push_front(std::move(step));
    ++m_counter;
    publish();
}

QString UndoManager::GetUndoText() const
{
    const unsigned label = m_undo.empty() ? kIdsUndo : m_undo.front()->undoLabelId();
    return plat::appfw::loadString(label) + plat::appfw::loadString(kIdsUndoKey);
}

QString UndoManager::GetRedoText() const
{
    const unsigned label = m_redo.empty() ? kIdsRedo : m_redo.front()->redoLabelId();
    return plat::appfw::loadString(label) + plat::appfw::loadString(kIdsRedoKey);
}

void UndoManager::saved()
{
    // A gesture that went on after the save would take back records the file already holds.
    closeStep();
    m_counter = 0;
    m_savedStateLost = false;
    publish();
}

void UndoManager::clear()
{
    closeStep();
    m_undo.clear();
    m_redo.clear();
    m_counter = 0;
    m_savedStateLost = false;
}

void UndoManager::closeStep()
{
    m_pending.reset();
    m_headOpen = false;
}

void UndoManager::abandonOpenStep()
{
    std::unique_ptr<UndoStep> step = std::move(m_undo.front());
    m_undo.pop_front();
    m_headOpen = false;
    // The step leaves the history it joined: the counter goes back with it, so a caller that
    // compares counters sees no step of its own.
    --m_counter;
    // Every record is taken back even when one of them fails.
    while (!step->isEmpty()) {
        try {
            step->RevertAll(*m_doc);
        } catch (...) {
        }
    }
}

void UndoManager::fail()
{
    // What failed may have changed the tree: only a save brings back a known state.
    m_savedStateLost = true;
    publish();
    plat::appfw::messageBox(kIdsOperationFailed, plat::appfw::MB_OK);
    throw plat::appfw::UserException();
}

void UndoManager::publish()
{
    if (m_doc)
        m_doc->setModifiedFlag(isModified());
}

} // namespace qm::studio
