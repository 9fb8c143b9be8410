// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>

#include <QStringList>
#include <optional>

// The two kinds of message box, by the flags the system's message box takes.
enum class MessageKind {
    Notice = 0, // OK button, no icon
    Error = 16, // OK button and error icon
};

// The desktop services the handlers call, behind an interface so the window can
// be driven in tests with scripted dialogs.
class UserInterfaceService {
public:
    virtual ~UserInterfaceService() = default;

    // The chosen folder's path, or the empty text when the user cancels. The
    // dialog opens in `startFolder`, or where the system chooses when empty.
    virtual QString browseForFolder(const QString& title, const QString& startFolder) = 0;

    // Modal; returns when the user has closed it.
    virtual void messageBox(const QString& text, MessageKind kind, const QString& title) = 0;

    // Modal, with OK and Cancel; true when the user chose OK.
    virtual bool confirm(const QString& text, const QString& title) = 0;

    // Modal, a question with a button for each of `answers`, the first the
    // default; the index of the one chosen, or -1 when the box was closed.
    virtual int ask(const QString& text, const QString& title, const QStringList& answers) = 0;

    // The same with a picture beside the text: `picture` the bytes of a PNG
    // or JPEG from anywhere (a pack's cover), decoded with bounds on the
    // memory it may take; one that cannot be decoded is left out.
    virtual int askWithPicture(const QString& text, const QString& title,
                               const QStringList& answers, const QByteArray& picture) = 0;

    // Modal, a line to fill in for each of `labels`, starting as `values`
    // (as many), with OK and Cancel: the lines as the user left them, or
    // nothing when the user cancels.
    virtual std::optional<QStringList> askTexts(const QString& text, const QString& title,
                                                const QStringList& labels,
                                                const QStringList& values) = 0;

    // The file the user chose to read, or the empty text when the user
    // cancels; `filter` as Qt's file dialogs take it ("音乐包 (*.zip)").
    virtual QString chooseFileToOpen(const QString& title, const QString& filter) = 0;
    // The file the user chose to write, starting at `suggested`; the dialog
    // asks before naming a file that exists. Empty when the user cancels.
    virtual QString chooseFileToSave(const QString& title, const QString& suggested,
                                     const QString& filter) = 0;

    // A note beside the window while long work runs, with a 取消 button;
    // showing it again changes its text. workNoteCancelled() says whether
    // 取消 was pressed since it was shown.
    virtual void showWorkNote(const QString& text, const QString& title) = 0;
    virtual bool workNoteCancelled() = 0;
    virtual void closeWorkNote() = 0;

    // Dispatches every window event already waiting before it returns.
    virtual void processPendingEvents() = 0;
};
