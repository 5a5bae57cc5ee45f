#pragma once

#include <QString>

#include <optional>

namespace tarvel {

// Finds the llama-server program: next to our executable, then in our resources folder
// (<prefix>/share/tarvel beside our bin folder), then on PATH. Only executable files count.
class LlamaServerLocator final {
public:
    LlamaServerLocator() = delete;

    static constexpr const char *programName = "llama-server";

    static std::optional<QString> locate();
    // The same search over the given folders and PATH value, for tests.
    static std::optional<QString> locate(const QString &executableFolder, const QString &resourcesFolder,
                                         const QString &searchPath);
    static bool isExecutableFile(const QString &path);

    // Where locate() looks, as a user reads it after "llama-server not found ": "beside the program
    // (<folder>), in <resources folder> or on PATH".
    static QString searchedPlaces();
    static QString searchedPlaces(const QString &executableFolder, const QString &resourcesFolder);
};

} // namespace tarvel
