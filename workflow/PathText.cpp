/*
 * Ends a non-empty folder path in the platform's separator, without doubling it.
 */
#include "workflow/PathText.h"

#include <QDir>

QChar PathSeparator() {
    return QDir::separator();
}

void EnsureTrailingBackslash(QString& folder) {
    if (folder.isEmpty())
        return;
    if (folder.back() != PathSeparator())
        folder += PathSeparator();
}
