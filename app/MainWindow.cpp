// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/MainWindow.h"

#include "app/SongEditDialog.h"
#include "app/TrackListModel.h"
#include "app/TrackPoolDialog.h"
#include "app/UsageGuideDialog.h"
#include "core/store/OriginalsStore.h"
#include "platform/PreferenceStore.h"
#include "session/Texts.h"
#include "ui_MainWindow.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/LoudnessTips.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/MusicPackHandling.h"
#include "workflow/PreviewPlayback.h"
#include "workflow/ProgramGlobals.h"
#include "workflow/SongEditing.h"
#include "workflow/SongFitNotes.h"
#include "workflow/TrackPoolHandling.h"
#include "workflow/TrackReapplying.h"
#include "workflow/TrackReplacement.h"
#include "workflow/TrackRestoring.h"
#include "workflow/TrackWork.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMovie>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

// The pictures live in the window's library (tessaroon_app), whose resources
// are not registered on their own when it is linked statically.
static void registerPictures() {
    Q_INIT_RESOURCE(assets);
}

namespace {
// The colours that go with the white the lists and the drop-down always have,
// as a whole: only the background would leave a dark desktop's near-white text
// on it. The highlight is the one Qt's own style uses on white.
QPalette onWhite(QPalette palette) {
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? QColor(0x7f, 0x7f, 0x7f) : QColor(Qt::black);
        for (const QPalette::ColorRole white : {QPalette::Base, QPalette::Window, QPalette::Button})
            palette.setColor(group, white, Qt::white);
        palette.setColor(group, QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
        for (const QPalette::ColorRole ink :
             {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(group, ink, text);
        palette.setColor(group, QPalette::PlaceholderText, QColor(0x7f, 0x7f, 0x7f));
        palette.setColor(group, QPalette::Highlight,
                         disabled ? QColor(0x91, 0x91, 0x91) : QColor(0x30, 0x8c, 0xc6));
        palette.setColor(group, QPalette::HighlightedText, Qt::white);
        palette.setColor(group, QPalette::Light, Qt::white);
        palette.setColor(group, QPalette::Midlight, QColor(0xe3, 0xe3, 0xe3));
        palette.setColor(group, QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
        palette.setColor(group, QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
        palette.setColor(group, QPalette::Shadow, QColor(0x76, 0x76, 0x76));
    }
    return palette;
}

// A picture of the resources with its @2x twin, which Qt takes where the
// screen's scale is above 1 (it does not look for the twin by itself).
QIcon atBothScales(const QString& name, const QString& suffix) {
    QIcon icon(QStringLiteral(":/assets/%1.%2").arg(name, suffix));
    icon.addFile(QStringLiteral(":/assets/%1@2x.%2").arg(name, suffix));
    return icon;
}

// The lists' marks, drawn for their white: a theme's own icons are drawn
// for its background, and a dark theme's vanish on white.
QIcon listMark(const char* name) {
    return atBothScales(QLatin1String(name), QStringLiteral("png"));
}
} // namespace

MainWindow::MainWindow(ProgramGlobals& globals, const Services& services, OriginalsStore& originals,
                       QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::MainWindow>()), m_context{globals, *this, services,
                                                                           originals, m_state} {
    registerPictures();
    // Loudness is remembered in the same data folder as the originals.
    m_state.loudness.rememberIn(LoudnessCache::folderBeside(originals.root()));
    m_ui->setupUi(this);
    m_ui->组合框1->setModel(
        new TrackListModel([this](const QString& name) { return trackTip(name); }, m_ui->组合框1));
    // The layout is in fixed pixels made for a 12-pixel interface font; the
    // desktop's point size would clip the labels. The family stays the
    // system's, and high-DPI scaling still scales the whole window.
    QFont layoutFont = font();
    layoutFont.setPixelSize(12);
    setFont(layoutFont);
    // White through the palette, not a style sheet: a style sheet would also
    // reach the drop-down's popup and the scroll bars and hide the highlight.
    // The drop-down's popup takes the drop-down's palette.
    for (QWidget* white :
         {static_cast<QWidget*>(m_ui->组合框1), static_cast<QWidget*>(m_ui->超级列表框1)})
        white->setPalette(onWhite(white->palette()));
    m_ui->组合框1->view()->setPalette(m_ui->组合框1->palette());
    // Designer keeps no width for a tree widget's column.
    m_ui->超级列表框1->header()->resizeSection(0, 340);
    m_ui->超级列表框1->setInspector(&services.inspector);

    // Sharp at 1.5x and 2x: the @2x picture where the screen's scale is above 1.
    m_ui->图片框1->setPixmap(
        atBothScales(QStringLiteral("banner"), QStringLiteral("jpg"))
            .pixmap(m_ui->图片框1->pixmap().deviceIndependentSize().toSize(), devicePixelRatioF()));
    auto* badge = new QMovie(QStringLiteral(":/assets/badge.gif"), {}, this);
    m_ui->图片框2->setMovie(badge);
    badge->start();

    m_trackMenu = new QMenu(this);
    m_restoreTrack = m_trackMenu->addAction(Texts::kRestoreTrackAction);
    m_restoreTrack->setObjectName(QStringLiteral("restoreTrackAction"));
    m_restoreAll = m_trackMenu->addAction(Texts::kRestoreAllAction);
    m_restoreAll->setObjectName(QStringLiteral("restoreAllAction"));
    m_reapply = m_trackMenu->addAction(Texts::kReapplyAction);
    m_reapply->setObjectName(QStringLiteral("reapplyAction"));
    m_trackMenu->addSeparator();
    m_forgetTrack = m_trackMenu->addAction(Texts::kForgetAction);
    m_forgetTrack->setObjectName(QStringLiteral("forgetTrackAction"));
    m_trackMenu->addSeparator();
    m_trackPool = m_trackMenu->addAction(Texts::kTrackPoolAction);
    m_trackPool->setObjectName(QStringLiteral("trackPoolAction"));
    m_trackMenu->addSeparator();
    m_savePack = m_trackMenu->addAction(Texts::kSavePackAction);
    m_savePack->setObjectName(QStringLiteral("savePackAction"));
    m_applyPack = m_trackMenu->addAction(Texts::kApplyPackAction);
    m_applyPack->setObjectName(QStringLiteral("applyPackAction"));
    m_ui->组合框1->setContextMenuPolicy(Qt::CustomContextMenu);

    // One option, in both lists' menus, remembered across runs.
    m_matchLoudness = new QAction(Texts::kMatchLoudnessAction, this);
    m_matchLoudness->setObjectName(QStringLiteral("matchLoudnessAction"));
    m_matchLoudness->setCheckable(true);
    m_matchLoudness->setChecked(services.preferences.matchLoudness());
    m_trackMenu->addSeparator();
    m_trackMenu->addAction(m_matchLoudness);
    m_mp3Menu = new QMenu(this);
    m_editSong = m_mp3Menu->addAction(Texts::kEditSongAction);
    m_editSong->setObjectName(QStringLiteral("editSongAction"));
    m_mp3Menu->addSeparator();
    m_mp3Menu->addAction(m_matchLoudness);
    m_ui->超级列表框1->setContextMenuPolicy(Qt::CustomContextMenu);

    m_reading.whenFitsRead([this] { updateSongMarks(); });
    m_loudnessRefresh.setSingleShot(true);
    m_loudnessRefresh.setInterval(0);
    m_ui->超级列表框1->setExtraTip([this](const QString& path) {
        const SongEdit edit = SongEditOf(m_context, path);
        QStringList lines{songFitTip(path), Mp3LoudnessTip(m_context, path),
                          edit.isNone() ? QString() : Texts::songEditText(edit)};
        lines.removeAll(QString());
        return lines.join(u'\n');
    });

    bindEvents();
}

MainWindow::~MainWindow() = default;

void MainWindow::refreshLoudness() {
    refreshSongFits();
    if (m_reading.paused())
        return; // measured once the tracks are written
    QStringList names;
    names.reserve(m_ui->组合框1->count());
    for (int i = 0; i < m_ui->组合框1->count(); ++i)
        names << m_ui->组合框1->itemText(i);
    m_reading.measure(LoudnessSources(m_context, names));
}

void MainWindow::refreshSongFits() {
    if (m_reading.paused())
        return; // read once the tracks are written
    QStringList paths;
    for (int row = 0;; ++row) {
        const QString path = mp3RowText(row);
        if (path.isEmpty())
            break;
        paths << path;
    }
    // Nothing new to read: the tracks may have changed, or their game, and
    // the marks follow.
    if (!m_reading.readFits(paths))
        updateSongMarks();
}

std::optional<Mp3Target> MainWindow::chosenTrackTarget() {
    // By game and track: the drop-down is filled before the game folder is
    // settled, and another game may have a track of the same name.
    const QString track = m_context.globals.GameFolder + u'\n' + chosenTrack();
    if (!m_target || m_targetTrack != track) {
        m_targetTrack = track;
        Mp3Target target;
        m_target = !m_context.globals.GameFolder.isEmpty() && !chosenTrack().isEmpty() &&
                           CurrentGame(m_context).trackTarget(chosenTrack(), target).ok()
                       ? std::optional<Mp3Target>(target)
                       : std::nullopt;
    }
    return *m_target;
}

QString MainWindow::songFitTip(const QString& path) {
    const auto fit = m_reading.fits().constFind(path);
    return fit == m_reading.fits().cend() ? QString() : NoteSongFit(*fit, chosenTrackTarget()).tip;
}

void MainWindow::updateSongMarks() {
    auto* list = m_ui->超级列表框1;
    const std::optional<Mp3Target> target = chosenTrackTarget();
    // The icon is made only for a row that shows it.
    QIcon warning;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        const auto fit = m_reading.fits().constFind(item->text(0));
        const bool warn = fit != m_reading.fits().cend() && NoteSongFit(*fit, target).warning;
        // Each change is a signal to the list's view: only real ones.
        if (warn == !item->icon(0).isNull())
            continue;
        if (warn && warning.isNull())
            warning = listMark("warning");
        item->setIcon(0, warn ? warning : QIcon());
    }
}

QString MainWindow::trackTip(const QString& name) const {
    QStringList lines{m_markTips.value(name), TrackLoudnessTip(m_context, name)};
    lines.removeAll(QString());
    return lines.join(u'\n');
}

// The event table: every control event the program answers, in one place.
void MainWindow::bindEvents() {
    const WorkflowContext& context = m_context;
    connect(m_ui->按钮1, &QPushButton::clicked, this, [&context] { ChooseGameFolder(context); });
    connect(m_ui->按钮2, &QPushButton::clicked, this, [&context] { PreviewGameTrack(context); });
    connect(m_ui->按钮3, &QPushButton::clicked, this, [&context] { AddMp3sToList(context); });
    connect(m_ui->按钮4, &QPushButton::clicked, this, [&context] { ReplaceTrack(context); });
    connect(m_ui->超级列表框1, &QTreeWidget::itemDoubleClicked, this,
            [&context] { PreviewListedMp3(context); });
    connect(m_ui->超级列表框1, &Mp3ListView::mousePressed, this,
            [&context] { StopPreview(context); });
    connect(m_ui->组合框1, &QWidget::customContextMenuRequested, this, &MainWindow::showTrackMenu);
    connect(m_restoreTrack, &QAction::triggered, this, [&context] { RestoreChosenTrack(context); });
    connect(m_restoreAll, &QAction::triggered, this, [&context] { RestoreAllTracks(context); });
    connect(m_forgetTrack, &QAction::triggered, this, [&context] { ForgetChosenTrack(context); });
    connect(m_reapply, &QAction::triggered, this,
            [&context] { ReapplyOverwrittenTracks(context); });
    connect(m_savePack, &QAction::triggered, this, [&context] { SaveMusicPack(context); });
    connect(m_applyPack, &QAction::triggered, this, [&context] { ApplyMusicPack(context); });
    connect(m_trackPool, &QAction::triggered, this, &MainWindow::editTrackPool);
    connect(m_editSong, &QAction::triggered, this, &MainWindow::editChosenSong);
    connect(m_mp3Menu, &QMenu::aboutToShow, this,
            [this] { m_editSong->setEnabled(currentMp3Row() >= 0 && !m_state.busy); });
    connect(m_matchLoudness, &QAction::toggled, this,
            [&context](bool on) { context.services.preferences.rememberMatchLoudness(on); });
    connect(m_ui->超级列表框1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) {
                m_mp3Menu->popup(m_ui->超级列表框1->viewport()->mapToGlobal(position));
            });
    // Lists that change are measured anew; a burst of changes counts once.
    connect(&m_loudnessRefresh, &QTimer::timeout, this, &MainWindow::refreshLoudness);
    connect(m_ui->组合框1->model(), &QAbstractItemModel::rowsInserted, &m_loudnessRefresh,
            qOverload<>(&QTimer::start));
    connect(m_ui->超级列表框1->model(), &QAbstractItemModel::rowsInserted, &m_loudnessRefresh,
            qOverload<>(&QTimer::start));
    connect(m_ui->超级列表框1->model(), &QAbstractItemModel::dataChanged, &m_loudnessRefresh,
            qOverload<>(&QTimer::start));
    // A song fits one track and not another: the marks follow the choice.
    connect(m_ui->组合框1, &QComboBox::currentTextChanged, this, &MainWindow::updateSongMarks);
    connect(m_ui->超级链接框1, &QLabel::linkActivated, this, &MainWindow::showUsageGuide);
}

void MainWindow::showUsageGuide() {
    if (!m_usageGuide)
        m_usageGuide = new UsageGuideDialog(this);
    m_usageGuide->show();
    m_usageGuide->raise();
    m_usageGuide->activateWindow();
}

void MainWindow::editChosenSong() {
    const std::optional<SongEditStart> start = StartEditingSong(m_context);
    if (!start)
        return;
    // The dialog plays what it renders; what the window played stops.
    StopPreview(m_context);
    auto* dialog =
        new SongEditDialog(start->song, start->track, start->edit, m_context.services.audio, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog, song = start->song] {
        KeepSongEdit(m_context, song, dialog->edit(), dialog->songDigest());
    });
    m_songEditDialog = dialog;
    dialog->open();
}

void MainWindow::editTrackPool() {
    if (!CanEditTrackPool(m_context))
        return;
    if (m_trackPoolDialog)
        m_trackPoolDialog->close();
    const QString track = chosenTrack();
    const WorkflowContext& context = m_context;
    auto* dialog = new TrackPoolDialog(
        {.list = [&context, track] { return ListTrackPool(context, track); },
         .addChosen = [&context, track] { AddToTrackPool(context, track, false); },
         .addFile = [&context, track] { AddToTrackPool(context, track, true); },
         .remove = [&context,
                    track](const QString& sha256) { RemoveFromTrackPool(context, track, sha256); },
         .shuffle = [&context, track] { ShuffleTrackNow(context, track); }},
        ShuffleLaunchOption(m_context), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_trackPoolDialog = dialog;
    // Beside the window, not over it: its songs are chosen in the MP3 list.
    dialog->show();
}

QMenu* MainWindow::trackMenu() {
    m_restoreTrack->setEnabled(CanRestoreChosenTrack(m_context));
    m_restoreAll->setEnabled(CanRestoreAnyTrack(m_context));
    m_forgetTrack->setEnabled(CanForgetChosenTrack(m_context));
    m_reapply->setEnabled(CanReapplyOverwrittenTracks(m_context));
    m_savePack->setEnabled(CanSaveMusicPack(m_context));
    m_applyPack->setEnabled(CanApplyMusicPack(m_context));
    m_trackPool->setEnabled(CanEditTrackPool(m_context));
    return m_trackMenu;
}

void MainWindow::showTrackMenu(const QPoint& position) {
    trackMenu()->popup(m_ui->组合框1->mapToGlobal(position));
}

bool MainWindow::openMenuOfFocusedList() {
    QWidget* focused = focusWidget();
    if (focused == m_ui->组合框1) {
        showTrackMenu(m_ui->组合框1->rect().center());
        return true;
    }
    auto* list = m_ui->超级列表框1;
    if (focused != list)
        return false;
    const QModelIndex current = list->currentIndex();
    const QPoint at =
        current.isValid() ? list->visualRect(current).center() : list->viewport()->rect().center();
    m_mp3Menu->popup(list->viewport()->mapToGlobal(at));
    return true;
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Outside a dialog Qt's buttons take Space alone; Windows users press
    // Enter on the focused button.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
        !(event->modifiers() & ~Qt::KeypadModifier)) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && button->isEnabled()) {
            button->animateClick();
            return;
        }
    }
    // The keyboard's ways to a context menu, Shift+F10 as the Menu key.
    const bool menuKey = key == Qt::Key_Menu && !event->modifiers();
    const bool shiftF10 = key == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    if ((menuKey || shiftF10) && openMenuOfFocusedList())
        return;
    QWidget::keyPressEvent(event);
}

// Closing while a track is written stops the copy between two chunks; the
// track stays as it was and the program ends as usual.
void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_state.busy)
        m_state.closeRequested = true;
    QWidget::closeEvent(event);
}

QString MainWindow::gameFolderText() const {
    return m_ui->编辑框1->text();
}

void MainWindow::setGameFolderText(const QString& text) {
    m_ui->编辑框1->setText(text);
}

QString MainWindow::chosenTrack() const {
    return m_ui->组合框1->currentText();
}

void MainWindow::clearTracks() {
    // The tracks are listed anew, of another game folder or of this one
    // read again: the pool dialog was of a track of the folder before.
    if (m_trackPoolDialog)
        m_trackPoolDialog->close();
    m_ui->组合框1->clear();
}

void MainWindow::appendTrack(const QString& name) {
    m_ui->组合框1->addItem(name);
}

void MainWindow::appendTracks(const QStringList& names) {
    m_ui->组合框1->addItems(names);
}

void MainWindow::setCurrentTrackIndex(int index) {
    m_ui->组合框1->setCurrentIndex(index);
}

void MainWindow::markTracks(const QStringList& replaced, const QStringList& overwritten) {
    QComboBox* tracks = m_ui->组合框1;
    const QIcon replacedMark = listMark("replaced");
    const QIcon overwrittenMark = listMark("warning");
    const QIcon poolMark = listMark("pool");
    const QMap<QString, int>& pools = m_state.pools;
    const QSet<QString> replacedNames(replaced.begin(), replaced.end());
    const QSet<QString> overwrittenNames(overwritten.begin(), overwritten.end());
    QHash<QString, QString> marked;
    // Nothing marked before or now: the items are not walked.
    const bool anyMark =
        !replaced.isEmpty() || !overwritten.isEmpty() || !pools.isEmpty() || !m_markTips.isEmpty();
    for (int i = 0; anyMark && i < tracks->count(); ++i) {
        const QString name = tracks->itemText(i);
        const bool wasMarked = m_markTips.contains(name);
        QVariant icon;
        // A track that an update wrote over is the one to see first; a
        // pool's track is marked as one whether or not it holds a pick now.
        if (pools.contains(name) && !overwrittenNames.contains(name)) {
            icon = poolMark;
            marked.insert(name, Texts::poolTip(pools.value(name)) +
                                    (replacedNames.contains(name) ? u'\n' + Texts::kReplacedTrackTip
                                                                  : QString()));
        } else if (replacedNames.contains(name)) {
            icon = replacedMark;
            marked.insert(name, Texts::kReplacedTrackTip);
        } else if (overwrittenNames.contains(name)) {
            icon = overwrittenMark;
            marked.insert(name, Texts::kOverwrittenTrackTip);
        }
        // Each change is a signal to the drop-down's views: unmarked tracks
        // that stay unmarked are left alone.
        if (icon.isValid() || wasMarked)
            tracks->setItemData(i, icon, Qt::DecorationRole);
    }
    m_markTips = marked;
    // A track that now holds a replacement is measured by its kept original;
    // what to measure is worked out once the window has shown the marks.
    m_loudnessRefresh.start();
}

int MainWindow::currentMp3Row() const {
    const QList<QTreeWidgetItem*> chosen = m_ui->超级列表框1->selectedItems();
    return chosen.isEmpty() ? -1 : m_ui->超级列表框1->indexOfTopLevelItem(chosen.first());
}

int MainWindow::appendMp3Row() {
    auto* list = m_ui->超级列表框1;
    new QTreeWidgetItem(list);
    return list->topLevelItemCount() - 1;
}

void MainWindow::setMp3RowText(int row, const QString& text) {
    if (QTreeWidgetItem* item = m_ui->超级列表框1->topLevelItem(row))
        item->setText(0, text);
}

void MainWindow::appendMp3Rows(const QStringList& texts) {
    QList<QTreeWidgetItem*> rows;
    rows.reserve(texts.size());
    for (const QString& text : texts)
        rows << new QTreeWidgetItem(QStringList{text});
    m_ui->超级列表框1->addTopLevelItems(rows);
}

QString MainWindow::mp3RowText(int row) const {
    const QTreeWidgetItem* item = m_ui->超级列表框1->topLevelItem(row);
    return item ? item->text(0) : QStringLiteral("");
}

void MainWindow::setProgress(int percent) {
    m_ui->进度条1->setValue(percent);
}

void MainWindow::setWorking(bool working) {
    for (QWidget* control :
         {static_cast<QWidget*>(m_ui->按钮1), static_cast<QWidget*>(m_ui->按钮2),
          static_cast<QWidget*>(m_ui->按钮3), static_cast<QWidget*>(m_ui->按钮4),
          static_cast<QWidget*>(m_ui->组合框1), static_cast<QWidget*>(m_ui->超级列表框1)})
        control->setEnabled(!working);
    // Tracks are not read in the background while they are written: on
    // Windows a file another handle reads cannot be renamed or replaced, and
    // the window would stand in the way of its own replacement. A reading
    // under way stops at its next block and is waited for; what it left
    // unmeasured is measured once the work is done.
    m_reading.setPaused(working);
    if (!working) {
        // A replacement may have changed the track's format as read; its
        // game's own version is read again.
        m_target.reset();
        updateSongMarks();
        m_loudnessRefresh.start();
    }
}
