// SPDX-License-Identifier: MIT
// A document: the data behind one or more views, with its title, path and modified flag, and the
// commands Close (57602), Save (57603) and Save As (57604). The template owns it.
//
//   class TreeDoc : public plat::appfw::Document {
//       bool onOpenDocument(const QString& path) override;   // read; false on failure
//       bool onSaveDocument(const QString& path) override;   // write; false on failure
//   };
#pragma once

#include <vector>

#include <QString>

#include "platform/appfw/commands.h"

namespace plat::appfw {

class DocTemplate;
class View;

class Document : public CommandTarget {
public:
    Document();
    ~Document() override;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // The title the frames show (the file name, or "Untitled1" for a new document).
    QString title() const { return m_title; }
    // Sets the title and retitles the frames of the views.
    virtual void setTitle(const QString& title);
    // The full path, empty for a new document.
    QString pathName() const { return m_path; }
    // Sets the path (made absolute), the title from its file name, and puts it in the
    // recent-file list when `addToRecent`.
    virtual void setPathName(const QString& path, bool addToRecent = true);

    virtual bool isModified() const { return m_modified; }
    virtual void setModifiedFlag(bool modified = true) { m_modified = modified; }

    // The views on this document, in the order they were added (owned by their frames).
    const std::vector<View*>& views() const { return m_views; }
    void addView(View* view);
    void removeView(View* view);
    // The template that made the document (null when made otherwise).
    DocTemplate* docTemplate() const { return m_template; }
    void setDocTemplate(DocTemplate* docTemplate) { m_template = docTemplate; }

    // A new document: deleteContents(), not modified. False fails the New command.
    virtual bool onNewDocument();
    // Reads `path`; false (with its message shown) fails the Open.
    virtual bool onOpenDocument(const QString& path) = 0;
    // Writes `path`; false (with its message shown) fails the Save.
    virtual bool onSaveDocument(const QString& path) = 0;
    // Closes the views' frames, empties the data and destroys the document through its template
    // (the object is gone when a template made it: an override calls this last).
    virtual void onCloseDocument();
    // Empties the data (before new, open and close).
    virtual void deleteContents() {}

    // Saves to `path`, or asks for one (save dialog with the template's filter, default
    // extension and overwrite prompt) when `path` is empty. With `replace` the document takes
    // the new path and title. False when cancelled or failed.
    virtual bool doSave(const QString& path, bool replace = true);
    // Save: doSave(pathName()), asking for a name when the document has none.
    bool doFileSave();
    // Asks "Save changes to <name>?" (Yes, No, Cancel; the file's name, else the title) when
    // modified; Yes saves. Answers false for Cancel or a failed save.
    virtual bool saveModified();

    // Whether onCloseDocument() is closing the views now.
    bool isClosing() const { return m_closing; }

    // Commands.
    virtual void onFileClose();
    virtual void onFileSave();
    virtual void onFileSaveAs();

private:
    QString m_title;
    QString m_path;
    bool m_modified = false;
    bool m_closing = false;
    std::vector<View*> m_views;
    DocTemplate* m_template = nullptr;
};

} // namespace plat::appfw
