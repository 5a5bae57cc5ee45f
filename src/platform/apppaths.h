#pragma once

#include <QString>

namespace tarvel {

// Where the application keeps its own files. The Application Support folder is
// $XDG_DATA_HOME/Tarvel (usually ~/.local/share/Tarvel); the user defaults live in
// $XDG_CONFIG_HOME/Tarvel. Nothing here creates a folder: writers create what they need.
// Tests redirect every location into a temporary folder with a ScopedOverride.
class AppPaths final {
public:
    AppPaths() = delete;

    // The user's data folder ($XDG_DATA_HOME); empty when the system names none.
    static QString dataHome();
    // The user's configuration folder ($XDG_CONFIG_HOME); empty when the system names none.
    static QString configHome();

    // Each of these is empty when its base folder is.
    static QString applicationSupport();       // dataHome/Tarvel
    static QString formerApplicationSupport(); // dataHome/Quarn, the folder of earlier versions
    static QString logs();                     // applicationSupport/logs
    static QString models();                   // applicationSupport/Models
    static QString embeddingModels();          // applicationSupport/EmbeddingModels
    static QString userDefaultsFile();         // configHome/Tarvel/Tarvel.conf

    // While alive, dataHome is root/data and configHome is root/config; the previous locations come
    // back when it is destroyed. Overrides nest.
    class ScopedOverride final {
    public:
        explicit ScopedOverride(const QString &root);
        ~ScopedOverride();
        ScopedOverride(const ScopedOverride &) = delete;
        ScopedOverride &operator=(const ScopedOverride &) = delete;

    private:
        QString m_previousDataHome;
        QString m_previousConfigHome;
    };
};

} // namespace tarvel
