// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QColor>
#include <QLabel>

// A link that looks like one in a browser: one colour until it is used, another
// after, and a third while the mouse is over it.
class HyperlinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit HyperlinkLabel(QWidget* parent = nullptr);

    static inline const QColor kNormalColour{0, 0, 255};
    static inline const QColor kVisitedColour{128, 0, 0};
    static inline const QColor kHoverColour{10, 36, 106};

    // The colour links are drawn in now.
    QColor linkColour() const;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintLinks(const QColor& colour);

    bool m_visited = false;
};
