#pragma once

#include "platform/AudioService.h"
#include "platform/FileCopyService.h"
#include "platform/QtFileService.h"
#include "platform/UserInterfaceService.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>

#include <functional>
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
    std::vector<ShownMessage> messages;
    int eventTurns = 0;
    // Runs inside every processPendingEvents with the turn's number (from 1),
    // as another handler would.
    std::function<void(int turn)> onEvents;

    QString browseForFolder(const QString& title) override {
        dialogTitles << title;
        return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
    }
    void messageBox(const QString& text, int flags, const QString& title) override {
        messages.push_back({text, flags, title});
    }
    void processPendingEvents() override {
        const int turn = ++eventTurns;
        if (onEvents)
            onEvents(turn);
        QCoreApplication::processEvents();
    }
};

// The real file service, with a count of searches started and released.
class CountingFileService final : public FileService {
public:
    QtFileService real;
    int searchesStarted = 0;
    int searchesReleased = 0;
    QStringList patterns;
    QStringList existenceChecks;

    bool fileExists(const QString& path) override {
        existenceChecks << path;
        return real.fileExists(path);
    }
    bool deleteFile(const QString& path) override { return real.deleteFile(path); }
    QString startSearch(FileSearch& search, const QString& pattern) override {
        ++searchesStarted;
        patterns << pattern;
        return real.startSearch(search, pattern);
    }
    QString continueSearch(FileSearch& search) override { return real.continueSearch(search); }
    void releaseSearch(FileSearch& search) override {
        ++searchesReleased;
        real.releaseSearch(search);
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
    CopyResult copyReplacing(const QString&, const QString&, const CopyProgressRoutine&) override {
        ++calls;
        return CopyResult{CopyFailure::WriteFailed, QStringLiteral("not expected")};
    }
};
