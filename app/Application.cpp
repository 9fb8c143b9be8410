// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"

#include "app/Console.h"
#include "app/MainWindow.h"
#include "core/Texts.h"
#include "core/store/OriginalsStore.h"
#include "platform/LazyAudioService.h"
#include "platform/QtFileService.h"
#include "platform/QtPreferenceStore.h"
#include "platform/QtUserInterfaceService.h"
#include "platform/SafeFileCopier.h"
#include "platform/TagLibAudioInspector.h"
#include "workflow/GlobalTexts.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace {
// Qt's own buttons and dialogs (确定, 取消, the folder dialog) speak Chinese like
// the rest of the window, whatever the user's locale.
void installChineseQtTexts(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_zh_CN"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}
} // namespace

// The XDG base-directory rules say a relative XDG_DATA_HOME (and the like) is
// invalid and to be ignored; Qt would put the originals store under whatever
// folder the program was started in.
void IgnoreRelativeXdgFolders() {
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                             "XDG_RUNTIME_DIR"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty() && QDir::isRelativePath(value))
            qunsetenv(name);
    }
}

void ConfigureApplication(QCoreApplication& app) {
    QCoreApplication::setApplicationName(QStringLiteral("tessaroon"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSAROON_VERSION));
    installChineseQtTexts(app);
}

int RunApplication(int argc, char** argv) {
    // Tests and benchmarks run this inside an application they made already.
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
        // Without a display Qt would abort with its own advice to reinstall;
        // the command line works without one, and the user is told so.
        if (qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
            qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
            Console::writeLine(stderr, Texts::kNoDisplay);
            return 1;
        }
#endif
        ownApp = std::make_unique<QApplication>(argc, argv);
    }
    auto* app = qApp;
    ConfigureApplication(*app);
    qAddPostRoutine(ReleaseGlobals);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/tessaroon.png")));

    QtUserInterfaceService ui;
    QtFileService files;
    LazyAudioService audio;
    SafeFileCopier copier;
    TagLibAudioInspector inspector;
    QtPreferenceStore preferences;
    OriginalsStore originals(OriginalsStore::defaultRoot());
    MainWindow window(Globals(), Services{ui, files, audio, copier, inspector, preferences},
                      originals);
    window.move(50, 50);
    window.show();

    QApplication::exec();
    return 0;
}
