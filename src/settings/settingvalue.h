#pragma once

#include "settings/settingcodec.h"
#include "platform/notificationcenter.h"
#include "platform/observable.h"
#include "platform/userdefaults.h"

#include <QObject>
#include <QString>
#include <QVariant>

#include <utility>

namespace tarvel {

// One preference: its user-defaults key, its registered default and its current value, in one typed
// member, so no key text is ever spelled twice in the code. Creation registers the default and reads
// the stored value once; set() writes the key at once and tells observers, also when the value is the
// one already held (an assignment is an event of its own: some preferences announce every one).
// Values stored behind its back are not seen until the next creation.
//
// Read it from any thread; set it and observe it on its owner's (the main) thread.
template <typename T> class SettingValue final {
public:
    using Callback = typename Observable<T>::Callback;

    SettingValue(UserDefaults &defaults, QString key, const T &registeredDefault)
        : m_defaults(defaults)
        , m_key(std::move(key))
        , m_value(registeredValue(defaults, m_key, registeredDefault)) {}
    Q_DISABLE_COPY_MOVE(SettingValue)

    const QString &key() const { return m_key; }
    T get() const { return m_value.get(); }

    void set(const T &value) {
        write(m_defaults, m_key, value);
        m_value.mutate([&value](T &current) { current = value; });
        if (m_announcements)
            m_announcements->post(m_announcement);
    }

    // Every later assignment also posts `name` (no object, no userInfo) on `center`, after the value is
    // written and observers were told.
    void announceAssignments(NotificationCenter &center, QString name) {
        m_announcements = &center;
        m_announcement = std::move(name);
    }

    ObserverId observe(QObject *owner, Callback onChange) {
        return m_value.observe(owner, std::move(onChange));
    }
    void removeObserver(ObserverId id) { m_value.removeObserver(id); }

    // Writes `value` as the stored value, without telling anyone: for the rare preference that is reset at
    // creation.
    void store(const T &value) {
        write(m_defaults, m_key, value);
        m_value.mutate([&value](T &current) { current = value; });
    }

private:
    // A codec without a registered default (an optional preference) writes and removes the key itself.
    static constexpr bool codecWrites = requires(UserDefaults &defaults, const QString &key, const T &value) {
        SettingCodec<T>::write(defaults, key, value);
    };

    static void write(UserDefaults &defaults, const QString &key, const T &value) {
        if constexpr (codecWrites)
            SettingCodec<T>::write(defaults, key, value);
        else
            defaults.set(key, SettingCodec<T>::stored(value));
    }

    static T registeredValue(UserDefaults &defaults, const QString &key, const T &registeredDefault) {
        if constexpr (!codecWrites)
            defaults.registerDefaults({{key, QVariant(SettingCodec<T>::stored(registeredDefault))}});
        return SettingCodec<T>::read(defaults, key);
    }

    UserDefaults &m_defaults;
    const QString m_key;
    Observable<T> m_value;
    NotificationCenter *m_announcements = nullptr;
    QString m_announcement;
};

} // namespace tarvel
