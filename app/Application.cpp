// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"

#include "app/MainWindow.h"
#include "app/QtUserInterfaceService.h"
#include "platform/Console.h"
#include "platform/LazyAudioService.h"
#include "platform/QtPreferenceStore.h"
#include "session/ProgramServices.h"
#include "session/ProgramSetup.h"
#include "session/Texts.h"
#include "workflow/GlobalTexts.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>

#include <memory>

namespace {
// A system without any font for Chinese (SteamOS, minimal ones) would show
// every label as boxes. The portable folder brings one; it is added only
// where the system has none, so a system's own choice is kept.
void AddChineseFontWhereMissing() {
    if (!QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
        return;
    const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/../fonts"));
    for (const QString& name : fonts.entryList(
             {QStringLiteral("*.ttc"), QStringLiteral("*.ttf"), QStringLiteral("*.otf")},
             QDir::Files))
        QFontDatabase::addApplicationFont(fonts.filePath(name));
}
} // namespace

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
    AddChineseFontWhereMissing();
    qAddPostRoutine(ReleaseGlobals);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/tessaroon.png")));

    // The same services as the command line's, and those only a window has.
    ProgramServices work;
    QtUserInterfaceService ui;
    LazyAudioService audio;
    QtPreferenceStore preferences;
    MainWindow window(Globals(),
                      Services{ui, work.files, audio, work.copier, work.inspector, preferences},
                      work.originals);
    window.move(50, 50);
    window.show();

    QApplication::exec();
    return 0;
}
