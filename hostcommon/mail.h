// SPDX-License-Identifier: MIT
// Sending mail: a tree file as an attachment, or a message without one, through the desktop's
// mail program. When nothing can take the message the user is told to send it by hand.
//
//   const QString to = plat::appfw::loadString(131);
//   qm::SendMailWithAttachment(qm::MailStrings{134, 135}, &to, &subject, &body, nullptr);
#pragma once

#include <QString>

namespace qm {

// The program's string ids: the "unable to access your email system" message and the reminder
// "[Don't forget to attach %1]" put before the body when a file is to go with the message.
struct MailStrings {
    unsigned unableToAccess;
    unsigned attachReminder;
};

// Opens a new message addressed to `to`, with `subject`, `body` and the file `attachment`; each
// may be null (not given). The parts travel in a "mailto:" URL, percent-encoded as UTF-8; the
// file is attached when the desktop's "xdg-email" can take it, and the body always reminds the
// user to attach it. Shows the "unable to access" message (one box) when no mail program could
// be started. Keeps the current folder and shows the wait cursor meanwhile.
void SendMailWithAttachment(const MailStrings& strings, const QString* to, const QString* subject,
                            const QString* body, const QString* attachment);

namespace internal {

// The "mailto:" URL for the parts given (null: not given): the address, then "cc=", "subject="
// and "body=" (the reminder formatted with the attachment's file name, then the body) joined by
// "?" and "&", every part percent-encoded as UTF-8 (the address keeps its "@").
QString mailtoUrl(const QString* to, const QString* cc, const QString* subject, const QString* body,
                  const QString* attachment, const QString& reminder);

} // namespace internal

} // namespace qm
