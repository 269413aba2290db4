// SPDX-License-Identifier: MIT
#include "studio/undomanager.h"

#include "platform/appfw/document.h"

namespace qm::studio {

UndoManager::UndoManager(plat::appfw::Document& document)
    : m_document(document)
{}

void UndoManager::beginStep()
{
    // The steps that were undone go with the new one; the file's state was among them.
    if (m_counter < 0)
        m_savedStateLost = true;
    ++m_counter;
    publish();
}

void UndoManager::undo()
{
    --m_counter;
    publish();
}

void UndoManager::redo()
{
    ++m_counter;
    publish();
}

void UndoManager::saved()
{
    m_counter = 0;
    m_savedStateLost = false;
    publish();
}

void UndoManager::publish()
{
    m_document.setModifiedFlag(isModified());
}

} // namespace qm::studio
