// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/Application.h"

#include "app/MainWindow.h"
#include "app/QtUserInterfaceService.h"
#include "app/ScreenFit.h"
#include "platform/Console.h"
#include "platform/LazyAudioService.h"
#include "platform/QtPreferenceStore.h"
#include "session/ProgramServices.h"
#include "session/ProgramSetup.h"
#include "session/Texts.h"
#include "workflow/ProgramGlobals.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QIcon>
#include <QProcess>
#include <QScreen>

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

// Set by the run that starts the program again at a scale that fits, so the
// new one never does the same.
constexpr char kRefitted[] = "TESSAROON_SCALED_TO_FIT";

bool refitToScreen(QSize window) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || qEnvironmentVariableIsSet(kRefitted))
        return false;
    const double factor = ScreenFit::factorToFit(window, screen->availableGeometry().size());
    if (factor >= 1.0)
        return false;
    bool ok = false;
    const double current = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"),
                       QString::number((ok && current > 0 ? current : 1.0) * factor, 'f', 3));
    environment.insert(QString::fromLatin1(kRefitted), QStringLiteral("1"));
    QProcess again;
    again.setProgram(QCoreApplication::applicationFilePath());
    again.setArguments(QCoreApplication::arguments().mid(1));
    again.setProcessEnvironment(environment);
    return again.startDetached();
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
    // Too large for the screen at the desktop's scale: the program starts
    // again, once, at a scale it fits at (Qt reads its scale only as it
    // starts). The window shows here only where that is not possible.
    if (ownApp && refitToScreen(window.size()))
        return 0;
    const QScreen* screen = QGuiApplication::primaryScreen();
    window.move(screen
                    ? ScreenFit::placeInside({50, 50}, window.size(), screen->availableGeometry())
                    : QPoint(50, 50));
    window.show();

    QApplication::exec();
    return 0;
}
