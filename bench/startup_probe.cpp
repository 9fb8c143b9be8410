// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Starts a window, and once it is first shown on screen prints the time since
// the process was launched (TESSAROON_LAUNCH_NS, CLOCK_REALTIME nanoseconds,
// set by the caller just before exec) and the peak memory, then quits.
// Built twice: as the program, and as the floor for this window (BARE_WINDOW):
// the same Designer form with the same pictures, font and translation, but none
// of the program's services, libraries or handlers.
#ifdef BARE_WINDOW
#include "ui_MainWindow.h"

#include <QLibraryInfo>
#include <QMovie>
#include <QTranslator>
#else
#include "app/Application.h"
#endif

#include <QApplication>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/resource.h>

namespace {
long long nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

class FirstExposure : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (!m_done && window && event->type() == QEvent::Expose && window->isExposed()) {
            m_done = true;
            const long long launched = std::atoll(std::getenv("TESSAROON_LAUNCH_NS") ?: "0");
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            std::printf("%.2f %ld\n", (nowNs() - launched) / 1e6, usage.ru_maxrss);
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                qApp, [] { QApplication::closeAllWindows(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool m_done = false;
};
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstExposure probe;
    app.installEventFilter(&probe);
#ifdef BARE_WINDOW
    Q_INIT_RESOURCE(assets);
    QTranslator translator;
    if (translator.load(QStringLiteral("qtbase_zh_CN"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&translator);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/tessaroon.png")));
    QWidget window;
    Ui::MainWindow form;
    form.setupUi(&window);
    QFont font = window.font();
    font.setPixelSize(12);
    window.setFont(font);
    QMovie badge(QStringLiteral(":/assets/badge.gif"));
    form.图片框2->setMovie(&badge);
    badge.start();
    window.move(50, 50);
    window.show();
    return QApplication::exec();
#else
    return RunApplication(argc, argv);
#endif
}
