// SPDX-License-Identifier: MIT
#include "hostcommon/mail.h"

#include <QDir>
#include <QUrl>

#include "platform/appfw/format.h"
#include "platform/appfw/messagebox.h"
#include "platform/appfw/resources.h"
#include "platform/appfw/waitcursor.h"
#include "platform/shell/launcher.h"

namespace qm {

namespace {

// Every character that could end a part or change its meaning ("&", "=", "?", "#", "%", blanks
// and line ends) is escaped, so a subject or a feedback body arrives as it was written.
QByteArray escaped(const QString& text, const QByteArray& keep = {})
{
    return QUrl::toPercentEncoding(text, keep);
}

// True when the message was handed to a mail program.
bool sendMailViaMailto(const MailStrings& strings, const QString* to, const QString* cc,
                       const QString* subject, const QString* body, const QString* attachment)
{
    const bool attaches = attachment && plat::shell::canAttachMail();
    // A file that cannot travel with the message is named in its body for the user to attach.
    const QString reminder =
        attachment && !attaches ? plat::appfw::loadString(strings.attachReminder) : QString();
    const QString url = internal::mailtoUrl(to, cc, subject, body, attachment, reminder);
    return plat::shell::openMail(url, attaches ? *attachment : QString()) > 32;
}

} // namespace

namespace internal {

QString mailtoUrl(const QString* to, const QString* cc, const QString* subject, const QString* body,
                  const QString* attachment, const QString& reminder)
{
    QByteArray url = "mailto:";
    if (to)
        url += escaped(*to, "@");
    char separator = '?';
    auto add = [&](const char* name, const QString& value) {
        url += separator;
        url += name;
        url += escaped(value);
        separator = '&';
    };
    if (cc)
        add("cc=", *cc);
    if (subject)
        add("subject=", *subject);
    if (body || attachment) {
        QString text;
        if (attachment && !reminder.isEmpty()) {
            const QString name = attachment->mid(attachment->lastIndexOf(QLatin1Char('/')) + 1);
            text = plat::appfw::formatString1(reminder, name);
        }
        if (body)
            text += *body;
        add("body=", text);
    }
    return QString::fromLatin1(url);
}

} // namespace internal

void SendMailWithAttachment(const MailStrings& strings, const QString* to, const QString* subject,
                            const QString* body, const QString* attachment)
{
    // A mail program may change the current folder; the program's relative paths must not move.
    const QString folder = QDir::currentPath();
    {
        plat::appfw::WaitCursor wait;
        if (!sendMailViaMailto(strings, to, nullptr, subject, body, attachment))
            plat::appfw::messageBox(strings.unableToAccess, plat::appfw::MB_OK);
    }
    QDir::setCurrent(folder);
}

} // namespace qm
