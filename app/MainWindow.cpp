#include "app/MainWindow.h"

#include "app/UsageGuideDialog.h"
#include "ui_MainWindow.h"
#include "workflow/GameFolderSelection.h"
#include "workflow/Mp3ListBuilding.h"
#include "workflow/PreviewPlayback.h"
#include "workflow/TrackReplacement.h"

#include <QHeaderView>
#include <QMovie>

// The pictures live in the core library, whose resources are not registered on
// their own when it is linked statically.
static void registerPictures() {
    Q_INIT_RESOURCE(assets);
}

MainWindow::MainWindow(GlobalTexts& globals, const Services& services, QWidget* parent)
    : QWidget(parent),
      m_ui(std::make_unique<Ui::MainWindow>()), m_context{globals, *this, services} {
    registerPictures();
    m_ui->setupUi(this);
    // Designer keeps no width for a tree widget's column.
    m_ui->超级列表框1->header()->resizeSection(0, 340);

    auto* badge = new QMovie(QStringLiteral(":/assets/badge.gif"), {}, this);
    m_ui->图片框2->setMovie(badge);
    badge->start();

    bindEvents();
}

MainWindow::~MainWindow() = default;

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
    connect(m_ui->超级链接框1, &QLabel::linkActivated, this, &MainWindow::showUsageGuide);
}

void MainWindow::showUsageGuide() {
    if (!m_usageGuide)
        m_usageGuide = new UsageGuideDialog(this);
    m_usageGuide->show();
    m_usageGuide->raise();
    m_usageGuide->activateWindow();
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
    m_ui->组合框1->clear();
}

void MainWindow::appendTrack(const QString& name) {
    m_ui->组合框1->addItem(name);
}

void MainWindow::setCurrentTrackIndex(int index) {
    m_ui->组合框1->setCurrentIndex(index);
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

QString MainWindow::mp3RowText(int row) const {
    const QTreeWidgetItem* item = m_ui->超级列表框1->topLevelItem(row);
    return item ? item->text(0) : QStringLiteral("");
}

void MainWindow::setProgress(int percent) {
    m_ui->进度条1->setValue(percent);
}
