// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session/ProgramSetup.h"

#include "platform/ModuleNotice.h"
#include "platform/TemporaryFiles.h"
#include "session/Texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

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
    SetModuleNoticeText(&Texts::moduleMissing);
    // A run killed while it converted a song or applied a pack could not
    // remove its files; the next one does, whichever front end it is.
    TemporaryFiles::removeLeftovers();
}
