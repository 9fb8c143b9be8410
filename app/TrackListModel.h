// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QStandardItemModel>

#include <functional>

// The drop-down's items, whose tooltips are worked out when they are asked
// for (a view asks when the pointer rests on an item) rather than kept: a
// game's thousands of tracks would otherwise all be walked, on the window's
// thread, each time a measurement or a mark changed one of them.
class TrackListModel final : public QStandardItemModel {
public:
    using TipOf = std::function<QString(const QString& trackName)>;
    TrackListModel(TipOf tipOf, QObject* parent);

    QVariant data(const QModelIndex& index, int role) const override;

private:
    TipOf m_tipOf;
};
