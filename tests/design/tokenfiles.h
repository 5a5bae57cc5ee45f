#pragma once

#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace tarvel::test {

// A folder of token files written from JSON texts ("light" → light.json), for a DesignTokenStore.
class TokenFiles final {
public:
    explicit TokenFiles(const QMap<QString, QString> &files) {
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            QFile out(m_dir.filePath(file.key() + QStringLiteral(".json")));
            out.open(QIODevice::WriteOnly);
            out.write(file.value().toUtf8());
        }
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

} // namespace tarvel::test
