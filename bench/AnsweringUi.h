// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/FileCopyService.h"
#include "platform/UserInterfaceService.h"

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <functional>
#include <utility>

// The user of a benchmark's window: every folder dialog answers with what
// `folder` says for its title, every question is turned down, and a message
// box that does not start with `expected` means the work went wrong, so it is
// counted.
class AnsweringUi final : public UserInterfaceService {
public:
    explicit AnsweringUi(std::function<QString(const QString& title)> folder, QString expected = {})
        : m_folder(std::move(folder)), m_expected(std::move(expected)) {}
    QString browseForFolder(const QString& title, const QString&) override {
        return m_folder(title);
    }
    bool confirm(const QString&, const QString&) override { return false; }
    int ask(const QString&, const QString&, const QStringList&) override { return -1; }
    int askWithPicture(const QString&, const QString&, const QStringList&,
                       const QByteArray&) override {
        return -1;
    }
    void messageBox(const QString& text, MessageKind, const QString&) override {
        if (!m_expected.isEmpty() && text.startsWith(m_expected))
            return;
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        ++messages;
    }
    std::optional<QStringList> askTexts(const QString&, const QString&, const QStringList&,
                                        const QStringList&) override {
        return std::nullopt;
    }
    QString chooseFileToOpen(const QString&, const QString&) override { return {}; }
    QString chooseFileToSave(const QString&, const QString&, const QString&) override { return {}; }
    void showWorkNote(const QString&, const QString&) override {}
    bool workNoteCancelled() override { return false; }
    void closeWorkNote() override {}
    void processPendingEvents() override { QCoreApplication::processEvents(); }
    int messages = 0;

private:
    std::function<QString(const QString&)> m_folder;
    QString m_expected;
};

// A copier for windows that never copy.
class NoCopier final : public FileCopyService {
public:
    Result copyReplacing(const QString&, const QString&, const CopyProgressRoutine&,
                         const BytePatches& = {}, const CommitCheck& = {}) override {
        return {};
    }
    Result linkReplacing(const QString&, const QString&) override { return {}; }
};
