// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/UserInterfaceService.h"

#include <QDialog>
#include <QLabel>
#include <QPixmap>
#include <QPointer>

class QtUserInterfaceService final : public UserInterfaceService {
public:
    QString browseForFolder(const QString& title, const QString& startFolder) override;
    void messageBox(const QString& text, MessageKind kind, const QString& title) override;
    bool confirm(const QString& text, const QString& title) override;
    int ask(const QString& text, const QString& title, const QStringList& answers) override;
    // The picture in `bytes`, at most `side` pixels a side; a null one for
    // anything that is no picture within a cover's bounds.
    static QPixmap pictureOf(const QByteArray& bytes, int side);
    // The most memory decoding a picture may take, in MiB: a 2048 x 2048
    // picture of four bytes a pixel takes 16.
    static constexpr int kPictureMemoryMiB = 20;
    int askWithPicture(const QString& text, const QString& title, const QStringList& answers,
                       const QByteArray& picture) override;
    std::optional<QStringList> askTexts(const QString& text, const QString& title,
                                        const QStringList& labels,
                                        const QStringList& values) override;
    QString chooseFileToOpen(const QString& title, const QString& filter) override;
    QString chooseFileToSave(const QString& title, const QString& suggested,
                             const QString& filter) override;
    void showWorkNote(const QString& text, const QString& title) override;
    bool workNoteCancelled() override;
    void closeWorkNote() override;
    void processPendingEvents() override;

private:
    // Turns null once the closed note deletes itself, so the next showWorkNote builds a new one.
    QPointer<QDialog> m_note;
    QPointer<QLabel> m_noteText;
    // Kept outside the note, so a cancel still counts after the note is gone.
    bool m_noteCancelled = false;
};
