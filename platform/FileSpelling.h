// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// How the system itself spells a file or folder, whatever spelling reached
// it. A game comes from a system that ignores letter case, and players keep
// games on volumes that do too (NTFS, exFAT and FAT cards, a case-folding
// ext4 folder), where "Games/Orvendel" and "games/ORVENDEL" open one folder:
// only the spelling the folder's own listing gives is one per file.

// `name` as the listing of `folder` spells the entry the system finds under
// that name: the name itself where the volume tells letter case apart and
// holds it, else the listed spelling that differs from it only in letter case
// (the first in code-point order, when a volume that tells case apart holds
// several and not the name itself; `several` then says so). Empty when the
// folder holds no entry of that name in any case, or cannot be read.
QString ListedSpelling(const QString& folder, const QString& name, bool* several = nullptr);

// The one spelling of an existing folder: absolute, links and "." and ".."
// resolved, each name spelled as its parent's listing spells it; on Windows
// the final path the system gives an open handle of it, which also resolves
// a drive letter mapped onto a folder (subst, a network drive), short names
// and the long-path forms ("\\?\", "\\?\UNC\"). In Qt's form, with "/" as the
// separator and no separator at the end. A folder that cannot be looked at
// (a card not plugged in) gets its absolute path, cleaned, as given.
QString FinalFolderPath(const QString& folder);
