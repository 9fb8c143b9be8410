// SPDX-FileCopyrightText: 2026 The Tessaroon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/QtPreferenceStore.h"

#include <QSettings>

#include <memory>

namespace {
// Keeps a few preferences as key and value pairs in one QSettings object, opened by the
// constructor and shared by the methods. Getters read from it by key, and setters compare with the
// stored value first, so an unchanged preference is not set again. Renaming a key here would
// orphan what users have already saved.
const QString kLastGameFolder = QStringLiteral("lastGameFolder");
const QString kMatchLoudness = QStringLiteral("matchLoudness");
const QString kPackAuthor = QStringLiteral("packAuthor");
const QString kPackVersion = QStringLiteral("packVersion");

std::unique_ptr<QSettings> open(const QString& file) {
    // An empty name means the user's own settings, in the platform's native format.
    if (file.isEmpty())
        return std::make_unique<QSettings>(QStringLiteral("tessaroon"),
                                           QStringLiteral("tessaroon"));
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}
} // namespace

QtPreferenceStore::QtPreferenceStore(QString file) : m_settings(open(file)) {}

QtPreferenceStore::~QtPreferenceStore() = default;

QString QtPreferenceStore::lastGameFolder() const {
    return m_settings->value(kLastGameFolder).toString();
}

void QtPreferenceStore::rememberGameFolder(const QString& folder) {
    // A value set is written out (and synced to disk) when the event loop
    // next turns; a player reopening the same game costs no write.
    if (!m_settings->contains(kLastGameFolder) ||
        m_settings->value(kLastGameFolder).toString() != folder)
        m_settings->setValue(kLastGameFolder, folder);
}

bool QtPreferenceStore::matchLoudness() const {
    // A key not yet stored reads as false.
    return m_settings->value(kMatchLoudness, false).toBool();
}

void QtPreferenceStore::rememberMatchLoudness(bool on) {
    // A missing key also reads as false, so without contains() a first choice of false would never
    // be stored.
    if (!m_settings->contains(kMatchLoudness) || m_settings->value(kMatchLoudness).toBool() != on)
        m_settings->setValue(kMatchLoudness, on);
}

QString QtPreferenceStore::packAuthor() const {
    return m_settings->value(kPackAuthor).toString();
}

QString QtPreferenceStore::packVersion() const {
    return m_settings->value(kPackVersion).toString();
}

void QtPreferenceStore::rememberPackCredits(const QString& author, const QString& version) {
    // Each key is compared on its own: going from version 1.0 to 1.1 with the same author sets
    // only packVersion. A missing key reads as empty, so empty credits add no key.
    for (const auto& [key, value] :
         {std::pair{kPackAuthor, author}, std::pair{kPackVersion, version}})
        if (m_settings->value(key).toString() != value)
            m_settings->setValue(key, value);
}
