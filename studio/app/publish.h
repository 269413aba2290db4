// SPDX-License-Identifier: MIT
// Publishing a tree as a small web site: the steps that queue its files on a publish transfer
// (the applet scripts, the readme, the sample pages, the tree) and the builders of the pages.
// CQuillmapDoc::OnPublish runs them after the wizard:
//
//   PublishFiles(destination, PublishedName(title()), pathName(), settings(), mainWindow);
//
// which makes the transfer, queues the destination's directory and the files step by step:
//
//   CopyAppletFiles(*transfer, destination.directory);
//   CopyReadme(*transfer, destination.directory, name);
//   WritePublishPages(*transfer, destination.directory, name, settings()); // with sample pages
//   CopyContainer(*transfer, destination.directory, name, pathName());
//
// and runs it. Every step throws the framework's FileException when a file cannot be read or
// written.
#pragma once

#include <QString>

class QWidget;

namespace qm::studio {

class PublishTransfer;
struct PublishDestination;
struct StudioSettings;

// Publishes the tree saved at `documentPath` under `name` to `destination`: the transfer made
// by the factory in use, its directory, the scripts, the readme, the sample pages when
// `settings` want them and the tree, run under a progress window over `owner`. Throws the
// framework's exceptions (UserException after a message it showed).
void PublishFiles(const PublishDestination& destination, const QString& name,
                  const QString& documentPath, const StudioSettings& settings, QWidget* owner);

// The FTP password of the program's run: empty at start, never stored.
QString& publishPassword();

// The name a tree is published under: `title` without a final ".qmk" (string 329).
QString PublishedName(const QString& title);

// Queues the two applet files ("QMK30NETMAC Applet Path" first) beside the pages.
void CopyAppletFiles(PublishTransfer& transfer, const QString& destination);
// Queues the support files' "readme.txt" as <name>_readme.txt (no second underscore).
void CopyReadme(PublishTransfer& transfer, const QString& destination, const QString& name);
// Builds the sample page, the netmac page and, with a frame type, the frameset page into
// temporary files and queues them (deleted once sent).
void WritePublishPages(PublishTransfer& transfer, const QString& destination, const QString& name,
                       const StudioSettings& settings);
// Queues the document's file `documentPath` as <name>.qmk.
void CopyContainer(PublishTransfer& transfer, const QString& destination, const QString& name,
                   const QString& documentPath);

// Writes the sample page (netmac: the netmac page) of `name` into `file`: "$MACNE" (sample page
// only), "$SAMPLE" and "$TARGET" ("", "_self", "TheOtherFrame", "_top" for `target` 0 to 3; any
// other leaves it) replaced in that order. The name goes in HTML-escaped; in "$MACNE", the
// address of the netmac page, as PublishedUrlName gives it.
void WritePublishPage(const QString& name, const QString& file, bool netmac, int target);
// Writes the frameset page into `file` with "$SAMPLE" replaced by `urlName`.
void WriteFramesetPage(const QString& urlName, const QString& file);
// The support files' template named by string `id`, read whole as UTF-8.
QString LoadPublishTemplate(unsigned id);
// `name` as it goes into a page's text: & < > " ' as character references.
QString HtmlEscapedName(const QString& name);
// `name` as a relative URL of the file it names: "%", "#", "?", ":" and "\\" escaped, then
// canonicalised as a URL (spaces and other unsafe characters escaped).
QString PublishedUrlName(const QString& name);

} // namespace qm::studio
