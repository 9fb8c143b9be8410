// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/QtUserInterfaceService.h"

#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Room beside a title for what a title bar also holds: the window's icon and
// its buttons, on the desktops players have.
constexpr int kTitleBarRoom = 160;

// A box as wide as its title needs: "替换成功" alone is narrower than its
// title bar's buttons, which then hide the title ("提示", or "...").
void fitTitle(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    const int wide = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarRoom;
    grid->addItem(new QSpacerItem(wide, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}
} // namespace

QString QtUserInterfaceService::browseForFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
}

void QtUserInterfaceService::messageBox(const QString& text, MessageKind kind,
                                        const QString& title) {
    const auto icon = kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    fitTitle(box);
    box.exec();
}

bool QtUserInterfaceService::confirm(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Cancel);
    fitTitle(box);
    return box.exec() == QMessageBox::Ok;
}

int QtUserInterfaceService::ask(const QString& text, const QString& title,
                                const QStringList& answers) {
    return askWithPicture(text, title, answers, {});
}

QPixmap QtUserInterfaceService::pictureOf(const QByteArray& bytes, int side) {
    if (bytes.isEmpty())
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size first: a picture that says it is larger than a
    // cover may be is never decoded, and none takes more than it could.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 2048 || size.height() > 2048)
        return {};
    reader.setAllocationLimit(kPictureMemoryMiB);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    QPixmap pixmap =
        QPixmap::fromImage(image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return pixmap;
}

int QtUserInterfaceService::askWithPicture(const QString& text, const QString& title,
                                           const QStringList& answers, const QByteArray& picture) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    if (const QPixmap shown = pictureOf(picture, 128); !shown.isNull())
        box.setIconPixmap(shown);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < answers.size(); ++i) {
        // The last answer is the one that changes nothing: Escape and the
        // title bar's close button give it.
        const bool last = i + 1 == answers.size() && answers.size() > 1;
        buttons << box.addButton(answers[i],
                                 last ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    fitTitle(box);
    box.exec();
    return int(buttons.indexOf(box.clickedButton()));
}

std::optional<QStringList> QtUserInterfaceService::askTexts(const QString& text,
                                                            const QString& title,
                                                            const QStringList& labels,
                                                            const QStringList& values) {
    QDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* said = new QLabel(text, &dialog);
    said->setWordWrap(true);
    layout->addWidget(said);
    auto* form = new QFormLayout;
    QList<QLineEdit*> lines;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        auto* line = new QLineEdit(values.value(i), &dialog);
        line->setMinimumWidth(dialog.fontMetrics().averageCharWidth() * 40);
        form->addRow(labels[i], line);
        lines << line;
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList answers;
    for (const QLineEdit* line : lines)
        answers << line->text();
    return answers;
}

QString QtUserInterfaceService::chooseFileToOpen(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
}

QString QtUserInterfaceService::chooseFileToSave(const QString& title, const QString& suggested,
                                                 const QString& filter) {
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, suggested, filter);
}

void QtUserInterfaceService::showWorkNote(const QString& text, const QString& title) {
    if (!m_note) {
        // Beside the window, not modal: the window keeps repainting and its
        // progress bar is the work's.
        // Without a window manager no window may be active: the program's
        // window is then the visible one that is no dialog.
        QWidget* window = QApplication::activeWindow();
        for (QWidget* shown : QApplication::topLevelWidgets())
            if (!window && shown->isVisible() && !qobject_cast<QDialog*>(shown))
                window = shown;
        m_note = new QDialog(window);
        m_note->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(m_note);
        m_noteText = new QLabel(m_note);
        m_noteText->setWordWrap(true);
        layout->addWidget(m_noteText);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, m_note);
        layout->addWidget(buttons);
        // The title bar's close button and Escape count as 取消 too.
        QObject::connect(m_note, &QDialog::rejected, m_note, [this] { m_noteCancelled = true; });
        // Pressed once, it has done what it can: the work stops after the
        // track under way.
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_note, [this, buttons] {
            m_noteCancelled = true;
            buttons->button(QDialogButtonBox::Cancel)->setEnabled(false);
        });
        m_noteCancelled = false;
    }
    m_note->setWindowTitle(title);
    m_noteText->setText(text);
    if (!m_note->isVisible()) {
        // Over the window's picture, not over its progress bar: the bar is
        // the work's own, and the note only says how to stop it.
        m_note->adjustSize();
        if (QWidget* window = m_note->parentWidget()) {
            const QRect frame = window->frameGeometry();
            m_note->move(frame.right() - m_note->frameGeometry().width() - 16, frame.top() + 16);
        }
    }
    m_note->show();
}

bool QtUserInterfaceService::workNoteCancelled() {
    return m_noteCancelled;
}

void QtUserInterfaceService::closeWorkNote() {
    if (m_note) {
        // Closing it ourselves is no 取消.
        m_note->disconnect(m_note);
        delete m_note;
    }
    m_noteCancelled = false;
}

void QtUserInterfaceService::processPendingEvents() {
    QCoreApplication::processEvents();
}
