// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/TrackListModel.h"

#include <utility>

// Passes an item's display text to the given function when its tooltip is asked for, and leaves
// other roles to the base model.
TrackListModel::TrackListModel(TipOf tipOf, QObject* parent)
    : QStandardItemModel(parent), m_tipOf(std::move(tipOf)) {}

QVariant TrackListModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::ToolTipRole || !index.isValid())
        return QStandardItemModel::data(index, role);
    const QString tip = m_tipOf(QStandardItemModel::data(index, Qt::DisplayRole).toString());
    // An invalid QVariant means the item has no tooltip.
    return tip.isEmpty() ? QVariant() : QVariant(tip);
}
