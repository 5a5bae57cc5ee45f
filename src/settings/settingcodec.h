#pragma once

#include "platform/userdefaults.h"

#include <QString>

#include <optional>

namespace tarvel {

// How a preference of type T is kept in the user defaults: `stored` is the value written (and the form
// of its registered default) as one of the types UserDefaults::set takes, `read` what a key holds, its
// registered default when it was never set.
// The plain types are read the way preferences usually are (see UserDefaults); a preference of its own
// type (an enumeration stored as text) specialises this template beside its type.
template <typename T> struct SettingCodec;

template <> struct SettingCodec<bool> {
    static bool stored(bool value) { return value; }
    static bool read(const UserDefaults &defaults, const QString &key) { return defaults.boolean(key); }
};

template <> struct SettingCodec<double> {
    static double stored(double value) { return value; }
    static double read(const UserDefaults &defaults, const QString &key) { return defaults.number(key); }
};

template <> struct SettingCodec<qint64> {
    static qint64 stored(qint64 value) { return value; }
    static qint64 read(const UserDefaults &defaults, const QString &key) { return defaults.integer(key); }
};

template <> struct SettingCodec<QString> {
    static QString stored(const QString &value) { return value; }
    static QString read(const UserDefaults &defaults, const QString &key) {
        return defaults.string(key).value_or(QString());
    }
};

// An optional text has no registered default: absent reads as none, and assigning none removes the key.
template <> struct SettingCodec<std::optional<QString>> {
    static std::optional<QString> read(const UserDefaults &defaults, const QString &key) {
        return defaults.string(key);
    }
    static void write(UserDefaults &defaults, const QString &key, const std::optional<QString> &value) {
        if (value)
            defaults.set(key, *value);
        else
            defaults.remove(key);
    }
};

} // namespace tarvel
