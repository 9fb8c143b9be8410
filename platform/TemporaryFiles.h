// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// The files a run keeps in the system's temporary folder while it works (a
// converted song, the songs of a pack being applied) are named by the run's
// process, so that what a run killed before it could remove them left there
// is known as such, and removed by the next run, while those of a run still
// working (the window and the command line at once) are left alone.
namespace TemporaryFiles {
// A name for a new file of this run's: tessaroon-<process>-<random><suffix>.
QString newFileName(const QString& suffix);
// A QTemporaryDir template for a folder of this run's: tessaroon-pack-<process>-XXXXXX.
QString folderTemplate(const QString& kind);
// Removes the files and folders named so whose run has ended: only this
// user's own, never through a link. Best effort: what cannot be removed is
// tried again next time.
void removeLeftovers();
} // namespace TemporaryFiles
