// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Mp3ListView.h"

#include "platform/AudioFileInspector.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/SongFitNotes.h"

#include <QHelpEvent>

// Tells listeners about mouse presses, gives a list reached by keyboard a current row, and fills
// row tooltips on demand. A tooltip event finds the row under the pointer and has its text set
// before the base class shows it.
void Mp3ListView::mousePressEvent(QMouseEvent* event) {
    emit mousePressed();
    QTreeWidget::mousePressEvent(event);
}

void Mp3ListView::focusInEvent(QFocusEvent* event) {
    // NoUpdate moves the current index and leaves the selection as it is.
    if (!currentIndex().isValid() && topLevelItemCount() > 0)
        selectionModel()->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::NoUpdate);
    QTreeWidget::focusInEvent(event);
}

QString Mp3ListView::rowToolTip(int row) {
    QTreeWidgetItem* item = topLevelItem(row);
    if (!item || !m_inspector)
        return {};
    // The cache holds the song's own description alone. The extra lines are asked for again on
    // each call, so they can change.
    auto described = m_described.find(item);
    if (described == m_described.end()) {
        // A song of another format is described from its container.
        const AudioFileFacts facts = m_inspector->inspect(item->text(0));
        described = m_described.insert(item, facts.isMpegAudio ? DescribeMp3(facts)
                                                               : DescribeOtherSong(item->text(0)));
    }
    QString tip = *described;
    if (m_extraTip) {
        if (const QString extra = m_extraTip(item->text(0)); !extra.isEmpty())
            tip += u'\n' + extra;
    }
    item->setToolTip(0, tip);
    return tip;
}

bool Mp3ListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // Over the empty area there is no item, and no song is read.
        if (QTreeWidgetItem* item = itemAt(static_cast<QHelpEvent*>(event)->pos()))
            rowToolTip(indexOfTopLevelItem(item));
    }
    return QTreeWidget::viewportEvent(event);
}
