// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/HyperlinkLabel.h"

#include <QPalette>

// Recolours the label's links as the mouse enters, leaves or activates one, each time through
// paintLinks. Once a link was activated, leaving restores the visited colour instead of the normal
// one.
HyperlinkLabel::HyperlinkLabel(QWidget* parent) : QLabel(parent) {
    paintLinks(kNormalColour);
    connect(this, &QLabel::linkActivated, this, [this] {
        m_visited = true;
        // The keyboard can activate a link too, with the mouse elsewhere.
        paintLinks(underMouse() ? kHoverColour : kVisitedColour);
    });
}

QColor HyperlinkLabel::linkColour() const {
    return palette().color(QPalette::Link);
}

void HyperlinkLabel::enterEvent(QEnterEvent* event) {
    paintLinks(kHoverColour);
    QLabel::enterEvent(event);
}

void HyperlinkLabel::leaveEvent(QEvent* event) {
    paintLinks(m_visited ? kVisitedColour : kNormalColour);
    QLabel::leaveEvent(event);
}

// QLabel draws anchors in the palette's link colour.
void HyperlinkLabel::paintLinks(const QColor& colour) {
    // Changes a copy, so the palette's other colours stay.
    QPalette links = palette();
    links.setColor(QPalette::Link, colour);
    links.setColor(QPalette::LinkVisited, colour);
    setPalette(links);
}
