#pragma once

#include <QString>

// What the program remembers between runs.
class PreferenceStore {
public:
    virtual ~PreferenceStore() = default;

    // The game folder the user last accepted; empty when none was.
    virtual QString lastGameFolder() const = 0;
    virtual void rememberGameFolder(const QString& folder) = 0;
};
