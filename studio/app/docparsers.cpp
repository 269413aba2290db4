// SPDX-License-Identifier: MIT
// The document's paste and drop parsers: foreign data becomes a list of nodes first, then one
// undo record per node joins the open step. Data that cannot be read shows one message and
// abandons the command before any record, so the tree and the history stay as they were.
#include "studio/app/doc.h"

#include <QDir>

#include "hostcommon/arx.h"
#include "platform/appfw/exceptions.h"
#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/fs/systemerror.h"
#include "studio/app/editrecords.h"
#include "studio/app/pastedata.h"
#include "studio/res/ids.h"
#include "studio/app/undomanager.h"

namespace qm::studio {

namespace {

[[noreturn]] void refuse(const QString& text)
{
    plat::appfw::messageBox(text, plat::appfw::MB_OK | plat::appfw::MB_ICONEXCLAMATION);
    throw plat::appfw::UserException();
}

[[noreturn]] void refuseTooLarge()
{
    refuse(plat::appfw::loadString(kIdsPasteTooLarge));
}

// Shows why `list` cannot be added and abandons the command; nothing when it can.
void checkList(const PasteList& list)
{
    switch (list.status) {
    case PasteStatus::Ok:
        return;
    case PasteStatus::TooLarge:
        refuseTooLarge();
    case PasteStatus::HtmlTooDeep:
        refuse(plat::appfw::loadString(kIdsOperationFailed));
    case PasteStatus::EntryMissing:
        refuse(plat::appfw::formatString2(
            plat::appfw::loadString(kIdsEntryMissing), QDir::toNativeSeparators(list.path),
            QString::fromStdString(plat::fs::systemErrorText(list.error))));
    }
}

// A block larger than a paste may take is refused before it is read.
void checkBlockSize(HGLOBAL block)
{
    if (GlobalSize(block) > kMaxPasteBytes)
        refuseTooLarge();
}

// Adds the nodes of `list` as children of `target`, or in front of it under `parent`, one
// record each through the open step, then lets the control show the whole change at once.
void addNodes(CQuillmapDoc& doc, arbrix::NodeId target, arbrix::NodeId parent, bool asSibling,
              const PasteList& list)
{
    checkList(list);
    UndoManager& undo = doc.undoManager();
    if (!list.nodes.empty())
        undo.AnimateStepOnce();
    for (const PastedNode& n : list.nodes) {
        if (asSibling)
            undo.AddRecord(
                std::make_unique<InsertSiblingRecord>(target, parent, n.text, n.tooltip, n.tag));
        else
            undo.AddRecord(std::make_unique<AddChildRecord>(target, n.text, n.tooltip, n.tag));
    }
    if (!list.nodes.empty() && doc.arx())
        doc.arx()->AnimateEdits(&sharedAnimationSteps());
}

} // namespace

void CQuillmapDoc::DropFiles(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL files,
                             bool asSibling)
{
    if (!files)
        return;
    checkBlockSize(files);
    addNodes(*this, target, parent, asSibling, fileNodes(plat::ole::readDropFiles(files)));
}

int CQuillmapDoc::PasteHtml(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL html,
                            bool asSibling)
{
    if (!html)
        return 0;
    checkBlockSize(html);
    const PasteList list = htmlNodes(blockBytes(html));
    addNodes(*this, target, parent, asSibling, list);
    return int(list.nodes.size());
}

void CQuillmapDoc::PasteUrl(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL url,
                            bool asSibling)
{
    if (!url)
        return;
    checkBlockSize(url);
    addNodes(*this, target, parent, asSibling, urlNodes(blockUnicodeText(url)));
}

void CQuillmapDoc::PasteText(arbrix::NodeId target, arbrix::NodeId parent, HGLOBAL text,
                             bool asSibling)
{
    if (!text)
        return;
    checkBlockSize(text);
    addNodes(*this, target, parent, asSibling, textNodes(blockUnicodeText(text)));
}

} // namespace qm::studio
