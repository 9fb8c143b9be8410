// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTreeWidget>

#include <functional>

class AudioFileInspector;

// The list of gathered MP3 files. Reports every mouse press inside it, on a row
// or on the empty area, so a click anywhere in the list stops a preview. A
// row's tooltip describes its song, read when the tooltip is first asked for,
// so listing a large folder stays as fast as reading it.
class Mp3ListView : public QTreeWidget {
    Q_OBJECT
public:
    using QTreeWidget::QTreeWidget;

    void setInspector(AudioFileInspector* inspector) { m_inspector = inspector; }
    // More lines for a row's tooltip, asked each time it shows (its loudness,
    // once measured).
    void setExtraTip(std::function<QString(const QString& path)> extra) {
        m_extraTip = std::move(extra);
    }

    // The tooltip of `row`, described now if it was not yet.
    QString rowToolTip(int row);

signals:
    void mousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // A list reached by Tab has a current row to draw the focus mark on,
    // without choosing it.
    void focusInEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    AudioFileInspector* m_inspector = nullptr;
    std::function<QString(const QString&)> m_extraTip;
    // The description of each row's song, read once.
    QHash<QTreeWidgetItem*, QString> m_described;
};
