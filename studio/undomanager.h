// SPDX-License-Identifier: MIT
// The document's undo history. For now it keeps only the change counter that decides whether
// the document differs from its file: +1 for each step begun, -1 for each step undone, +1 for
// each step redone, 0 again after a save. After every change it sets the document's modified
// flag.
//
//   doc.undoManager().beginStep();   // an edit: the document is modified
//   doc.undoManager().undo();        // back where the file was: not modified
//   doc.undoManager().saved();       // the document was written
#pragma once

namespace plat::appfw {
class Document;
}

namespace qm::studio {

class UndoManager {
public:
    // `document` (not owned) must outlive the manager.
    explicit UndoManager(plat::appfw::Document& document);

    // A step begins. Begun while the counter is below 0 (after undoing past the saved state),
    // the step replaces the history that led back to the file, so the saved state can no longer
    // be reached: the document stays modified until the next save.
    void beginStep();
    // A step was undone.
    void undo();
    // A step was redone.
    void redo();
    // The document was written: the counter goes back to 0.
    void saved();

    // The change counter (0 at the saved state).
    int counter() const { return m_counter; }
    // Whether the document differs from its file.
    bool isModified() const { return m_counter != 0 || m_savedStateLost; }

private:
    void publish();

    plat::appfw::Document& m_document;
    int m_counter = 0;
    bool m_savedStateLost = false;
};

} // namespace qm::studio
