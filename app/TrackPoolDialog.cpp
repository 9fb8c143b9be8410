// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/TrackPoolDialog.h"

#include "app/ScreenFit.h"
#include "session/Texts.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// The dialog shows this many of the last picks; the command line lists all.
constexpr int kPicksShown = 5;
} // namespace

// Building the dialog wires each button to one of the handlers and ends with a first refresh(), so
// the list handler is called before the constructor returns. From then on the same loop repeats: a
// click goes through runThenRefresh(), the handler does the work, and refresh() rebuilds the rows,
// the recent picks and the button states from a new listing. No pool data is kept between rounds;
// the song's hash on each row is what ties a selected line to a song. Each handler must hold a
// callable, since calling an empty std::function throws.
TrackPoolDialog::TrackPoolDialog(Handlers handlers, const QString& launchOption, QWidget* parent)
    : QDialog(parent), m_handlers(std::move(handlers)) {
    setWindowTitle(Texts::kTrackPoolTitle);

    m_heading = new QLabel(this);
    m_heading->setWordWrap(true);
    m_songs = new QTreeWidget(this);
    m_songs->setObjectName(QStringLiteral("poolSongs"));
    m_songs->setRootIsDecorated(false);
    m_songs->setHeaderLabels({Texts::kPoolSongColumn, Texts::kPoolLengthColumn,
                              Texts::kPoolLoudnessColumn, Texts::kPoolSettingsColumn});
    m_songs->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < 4; ++column)
        m_songs->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    // A tree's header stretches its last section by default, which would override fitting the
    // settings column to its contents and compete with the name column.
    m_songs->header()->setStretchLastSection(false);
    m_picks = new QLabel(this);
    m_picks->setWordWrap(true);

    auto* addChosen = new QPushButton(Texts::kAddChosenSong, this);
    addChosen->setObjectName(QStringLiteral("addChosenSong"));
    auto* addFile = new QPushButton(Texts::kAddSongFile, this);
    addFile->setObjectName(QStringLiteral("addSongFile"));
    m_remove = new QPushButton(Texts::kRemoveSong, this);
    m_remove->setObjectName(QStringLiteral("removeSong"));
    m_shuffle = new QPushButton(Texts::kShuffleNow, this);
    m_shuffle->setObjectName(QStringLiteral("shuffleNow"));
    auto* actions = new QHBoxLayout;
    for (QPushButton* button : {addChosen, addFile, m_remove, m_shuffle})
        actions->addWidget(button);
    actions->addStretch();

    auto* launchLabel = new QLabel(Texts::kLaunchOptionLabel, this);
    launchLabel->setWordWrap(true);
    m_launchOption = new QLineEdit(launchOption, this);
    m_launchOption->setObjectName(QStringLiteral("launchOption"));
    m_launchOption->setReadOnly(true);
    // A line edit given text leaves its cursor at the end, so a long option would be scrolled to
    // its tail; this shows its beginning.
    m_launchOption->setCursorPosition(0);
    auto* copy = new QPushButton(Texts::kCopyLaunchOption, this);
    auto* launch = new QHBoxLayout;
    launch->addWidget(m_launchOption, 1);
    launch->addWidget(copy);

    auto* buttons = new QDialogButtonBox(this);
    // The reject role makes the box emit rejected(), which is connected to QDialog::reject below.
    buttons->addButton(Texts::kCloseDialog, QDialogButtonBox::RejectRole);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_songs, 1);
    layout->addLayout(actions);
    layout->addWidget(m_picks);
    layout->addWidget(launchLabel);
    layout->addLayout(launch);
    layout->addWidget(buttons);

    // Room for a song's name, its length, loudness and settings on a line,
    // and a dozen songs; never more than the screen it opens on, with its
    // frame (a Steam Deck's 1280x800 at 2x has 640x400 to give).
    QSize wanted(fontMetrics().horizontalAdvance(u'0') * 90, fontMetrics().height() * 30);
    if (const QScreen* shown = parent ? parent->screen() : screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - ScreenFit::kFrame);
    resize(wanted.expandedTo(minimumSizeHint()));

    connect(addChosen, &QPushButton::clicked, this,
            [this] { runThenRefresh(m_handlers.addChosen); });
    connect(addFile, &QPushButton::clicked, this, [this] { runThenRefresh(m_handlers.addFile); });
    connect(m_remove, &QPushButton::clicked, this, [this] {
        const QTreeWidgetItem* chosen = m_songs->currentItem();
        if (!chosen)
            return;
        // The hash is copied out of the item, and captured by value, because the refresh that
        // follows deletes every item.
        const QString sha256 = chosen->data(0, Qt::UserRole).toString();
        runThenRefresh([this, sha256] { m_handlers.remove(sha256); });
    });
    connect(m_shuffle, &QPushButton::clicked, this, [this] { runThenRefresh(m_handlers.shuffle); });
    connect(copy, &QPushButton::clicked, this,
            [this] { QApplication::clipboard()->setText(m_launchOption->text()); });
    connect(m_songs, &QTreeWidget::currentItemChanged, this,
            [this] { m_remove->setEnabled(m_songs->currentItem() != nullptr); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    refresh();
}

// Input to the whole dialog is blocked while the work runs, so that a handler which spins an event
// loop, as a modal file dialog does, cannot be started twice. Enabling comes before refresh(),
// which then decides on the remove and shuffle buttons one by one.
void TrackPoolDialog::runThenRefresh(const std::function<void()>& work) {
    setEnabled(false);
    work();
    setEnabled(true);
    refresh();
}

void TrackPoolDialog::refresh() {
    const PoolListing listing = m_handlers.list();
    // A failed listing puts its reason in the heading; whatever rows and picks it carries are
    // still shown below.
    m_heading->setText(listing.result.ok()
                           ? Texts::poolDialogHeading(listing.track, listing.trackLength)
                           : Texts::reason(listing.result));
    // The selection is remembered by hash, not by item or row number: clear() deletes the items,
    // and the work may have moved or removed rows. A song that is gone simply leaves nothing to
    // reselect.
    const QString current = m_songs->currentItem()
                                ? m_songs->currentItem()->data(0, Qt::UserRole).toString()
                                : QString();
    m_songs->clear();
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (const PoolRow& row : listing.rows) {
        // The texts follow the order of the header labels: song, length, loudness, settings.
        auto* item = new QTreeWidgetItem(
            m_songs, {Texts::escapedName(row.name), row.length, row.loudness, row.settings});
        item->setData(0, Qt::UserRole, row.sha256);
        item->setToolTip(0, Texts::escapedName(row.name));
        if (row.farFromTrack) {
            item->setIcon(1, warning);
            item->setToolTip(1, Texts::kFarFromTrackTip);
        }
        // Must come after the name's tooltip is set, as it replaces that tooltip for the last
        // picked song.
        if (row.lastPicked) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setToolTip(0, Texts::kPoolLastPickedTip);
        }
        if (row.sha256 == current)
            m_songs->setCurrentItem(item);
    }
    // The placeholder carries no hash, which is how the check for the remove button below tells it
    // from a song.
    if (listing.rows.isEmpty())
        (new QTreeWidgetItem(m_songs, {Texts::kPoolEmpty}))->setFirstColumnSpanned(true);
    QStringList picks;
    // mid() takes what there is: eight picks give the first five, three give three. Each pick is
    // copied because replace() changes the string in place; its tabs become full-width spaces.
    for (const QString& pick : listing.recentPicks.mid(0, kPicksShown))
        picks << QString(pick).replace(u'\t', QStringLiteral("　"));
    m_picks->setText(picks.isEmpty() ? QString() : Texts::kRecentPicks + u'\n' + picks.join(u'\n'));
    m_picks->setVisible(!picks.isEmpty());
    m_remove->setEnabled(m_songs->currentItem() &&
                         !m_songs->currentItem()->data(0, Qt::UserRole).toString().isEmpty());
    m_shuffle->setEnabled(!listing.rows.isEmpty());
}
