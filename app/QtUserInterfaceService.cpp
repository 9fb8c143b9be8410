// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/QtUserInterfaceService.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

QString QtUserInterfaceService::browseForFolder(const QString& title, const QString& startFolder) {
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), title, startFolder);
}

void QtUserInterfaceService::messageBox(const QString& text, MessageKind kind,
                                        const QString& title) {
    const auto icon = kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::NoIcon;
    QMessageBox box(icon, title, text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool QtUserInterfaceService::confirm(const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok | QMessageBox::Cancel,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

void QtUserInterfaceService::processPendingEvents() {
    QCoreApplication::processEvents();
}
