// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QTreeWidget>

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

    // The tooltip of `row`, described now if it was not yet.
    QString rowToolTip(int row);

signals:
    void mousePressed();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    AudioFileInspector* m_inspector = nullptr;
};
