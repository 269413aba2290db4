// SPDX-License-Identifier: MIT
// A static text that works as a hyperlink: underlined, blue until opened, purple after. A click
// opens its URL, or its own text when it has none; a failure only beeps.
//
//   auto* link = new qm::CStaticLink(QStringLiteral("Visit us"), dialog);
//   link->setUrl(plat::appfw::loadString(141));
//   // the viewer opens links through its application and answers 0 on failure:
//   link->setOpener([](const QString& url) { return app.OpenLinkThroughApp(url); });
#pragma once

#include <cstdint>
#include <functional>

#include <QLabel>
#include <QString>

namespace qm {

class CStaticLink : public QLabel {
public:
    // The link's colours as COLORREF values (0x00BBGGRR): blue before, purple after opening.
    static constexpr std::uint32_t kUnvisitedColor = 0xFF0000;
    static constexpr std::uint32_t kVisitedColor = 0x800080;

    // Opens `url`; answers 0 on failure.
    using Opener = std::function<int(const QString& url)>;

    explicit CStaticLink(const QString& text = {}, QWidget* parent = nullptr);

    // The address a click opens; empty (the default) opens the text.
    void setUrl(const QString& url) { m_url = url; }
    const QString& url() const { return m_url; }

    // Opens links through `opener` instead of the desktop launcher.
    void setOpener(Opener opener) { m_opener = std::move(opener); }
    // Replaces the failure beep (QApplication::beep) — for tests.
    void setBeeper(std::function<void()> beeper) { m_beeper = std::move(beeper); }

    bool isVisited() const { return m_visited; }
    // The colour the text is drawn in now.
    QColor textColor() const;

    // Opens the link as a click does: on success it turns visited and repaints, else it beeps.
    void open();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyColor();

    QString m_url;
    Opener m_opener;
    std::function<void()> m_beeper;
    bool m_visited = false;
};

// The QColor of a COLORREF value (0x00BBGGRR).
QColor colorFromColorref(std::uint32_t colorref);

} // namespace qm
