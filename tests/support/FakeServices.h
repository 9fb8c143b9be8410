// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "platform/AudioService.h"
#include "platform/FileCopyService.h"
#include "platform/PreferenceStore.h"
#include "platform/QtFileService.h"
#include "platform/SafeFileCopier.h"
#include "platform/UserInterfaceService.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

struct ShownMessage {
    QString text;
    int flags = -1;
    QString title;
};

// Answers folder dialogs from a script and records message boxes instead of
// showing them.
class ScriptedUi final : public UserInterfaceService {
public:
    QStringList folderAnswers; // taken from the front; an empty list cancels
    QStringList dialogTitles;
    QStringList dialogStarts; // the folder each dialog opened in
    std::vector<ShownMessage> messages;
    int eventTurns = 0;
    // Runs inside every processPendingEvents with the turn's number (from 1),
    // as another handler would.
    std::function<void(int turn)> onEvents;

    QString browseForFolder(const QString& title, const QString& startFolder) override {
        dialogTitles << title;
        dialogStarts << startFolder;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    // Runs inside every message box, while it would be shown.
    std::function<void()> onMessage;

    void messageBox(const QString& text, MessageKind kind, const QString& title) override {
        messages.push_back({text, int(kind), title});
        if (onMessage)
            onMessage();
    }
    // What confirmation dialogs answer, and their texts.
    bool confirmAnswer = true;
    QStringList confirmations;
    bool confirm(const QString& text, const QString&) override {
        confirmations << text;
        return confirmAnswer;
    }
    // What questions answer (the index of a button, -1 closed), and what they
    // asked. By default the second button: for the format question, writing
    // the song as it is, as the window did before it asked.
    int askAnswer = 1;
    struct Question {
        QString text;
        QString title;
        QStringList answers;
    };
    std::vector<Question> questions;
    int ask(const QString& text, const QString& title, const QStringList& answers) override {
        questions.push_back({text, title, answers});
        return askAnswer;
    }
    // The pictures questions were shown with.
    std::vector<QByteArray> questionPictures;
    int askWithPicture(const QString& text, const QString& title, const QStringList& answers,
                       const QByteArray& picture) override {
        questionPictures.push_back(picture);
        return ask(text, title, answers);
    }
    // What the line dialogs answer (none: the lines as they were shown;
    // cancelling: `textsCancelled`), and the lines they were shown with.
    std::optional<QStringList> textsAnswer;
    bool textsCancelled = false;
    std::vector<QStringList> textsShown;
    std::optional<QStringList> askTexts(const QString&, const QString&, const QStringList&,
                                        const QStringList& values) override {
        textsShown.push_back(values);
        if (textsCancelled)
            return std::nullopt;
        return textsAnswer ? textsAnswer : values;
    }
    // What file dialogs answer (taken from the front; none cancels), and
    // the titles they were shown with.
    QStringList fileAnswers;
    QStringList fileDialogTitles;
    QString chooseFileToOpen(const QString& title, const QString&) override {
        fileDialogTitles << title;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    QString chooseFileToSave(const QString& title, const QString&, const QString&) override {
        fileDialogTitles << title;
        return fileAnswers.isEmpty() ? QString() : fileAnswers.takeFirst();
    }
    // The work note's texts while shown, and when 取消 counts as pressed:
    // from the given event turn on (0: never).
    QStringList workNotes;
    bool workNoteOpen = false;
    int cancelWorkNoteAtTurn = 0;
    void showWorkNote(const QString& text, const QString&) override {
        workNotes << text;
        workNoteOpen = true;
    }
    bool workNoteCancelled() override {
        return workNoteOpen && cancelWorkNoteAtTurn > 0 && eventTurns >= cancelWorkNoteAtTurn;
    }
    void closeWorkNote() override { workNoteOpen = false; }
    void processPendingEvents() override {
        const int turn = ++eventTurns;
        if (onEvents)
            onEvents(turn);
        QCoreApplication::processEvents();
    }
};

// Preferences kept in memory for one test.
class MemoryPreferences final : public PreferenceStore {
public:
    QString folder;
    QString lastGameFolder() const override { return folder; }
    void rememberGameFolder(const QString& accepted) override { folder = accepted; }
    bool matching = false;
    bool matchLoudness() const override { return matching; }
    void rememberMatchLoudness(bool on) override { matching = on; }
    QString author;
    QString version;
    QString packAuthor() const override { return author; }
    QString packVersion() const override { return version; }
    void rememberPackCredits(const QString& who, const QString& which) override {
        author = who;
        version = which;
    }
};

// The real file service, with a record of the folders listed; `listingFails`
// makes every listing end as one that could not read its folder through.
class CountingFileService final : public FileService {
public:
    QtFileService real;
    QStringList listedFolders;
    QStringList existenceChecks;
    int spellingLookups = 0;
    Result listingFails;

    bool fileExists(const QString& path) override {
        existenceChecks << path;
        return real.fileExists(path);
    }
    QString entryNameIgnoringCase(const QString& folder, const QString& name) override {
        ++spellingLookups;
        return real.entryNameIgnoringCase(folder, name);
    }
    FileListing listFiles(const QString& folder, const QString& wildcard,
                          ListingOrder order) override {
        listedFolders << folder + wildcard;
        FileListing listing = real.listFiles(folder, wildcard, order);
        if (!listingFails.ok())
            listing.result = listingFails;
        return listing;
    }
};

struct PlayRequest {
    QString path;
    int count = 0;
};

class RecordingAudio final : public AudioService {
public:
    std::vector<PlayRequest> plays;
    int stops = 0;
    // "play" or "stop", in the order they came.
    QStringList calls;

    void play(const QString& path, int count) override {
        plays.push_back({path, count});
        calls << QStringLiteral("play");
    }
    void stop() override {
        ++stops;
        calls << QStringLiteral("stop");
    }
};

// A copier that must not be reached.
class UnusedCopier final : public FileCopyService {
public:
    int calls = 0;
    Result copyReplacing(const QString&, const QString&, const CopyProgressRoutine&,
                         const BytePatches& = {}, const CommitCheck& = {}) override {
        ++calls;
        return Result{Failure::WriteFailed, QStringLiteral("not expected")};
    }
    Result linkReplacing(const QString&, const QString&) override {
        ++calls;
        return Result{Failure::WriteFailed, QStringLiteral("not expected")};
    }
};

// The real copier, held back: after each chunk it waits until the test lets it
// go (or for `chunkDelay`), as a slow disk would.
// Runs on the worker thread; the test drives it from the window's thread.
class SlowCopier final : public FileCopyService {
public:
    std::atomic<bool> released{false};
    std::atomic<int> chunks{0}; // chunks through

    std::atomic<bool> started{false};
    std::chrono::milliseconds chunkDelay{0};
    std::atomic<std::thread::id> copyThread{};

    Result copyReplacing(const QString& source, const QString& target,
                         const CopyProgressRoutine& progress, const BytePatches& patches = {},
                         const CommitCheck& beforeCommit = {}) override {
        started = true;
        copyThread = std::this_thread::get_id();
        return real.copyReplacing(
            source, target,
            [&](std::int64_t total, std::int64_t copied) {
                const Progress answer = progress(total, copied);
                if (answer != Progress::Continue)
                    return answer;
                if (copied > 0)
                    ++chunks;
                if (chunkDelay.count() > 0)
                    std::this_thread::sleep_for(chunkDelay);
                while (copied > 0 && !released && chunkDelay.count() == 0) {
                    if (progress(total, copied) != Progress::Continue)
                        return Progress::Stop;
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
                return Progress::Continue;
            },
            patches, beforeCommit);
    }
    Result linkReplacing(const QString& text, const QString& target) override {
        return real.linkReplacing(text, target);
    }
    Result checkReplaceable(const QString& target) override {
        return real.checkReplaceable(target);
    }

private:
    SafeFileCopier real;
};
