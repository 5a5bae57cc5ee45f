#pragma once

// What the image tests share: a temporary folder to write the files they read into.

#include "support/imagefixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvel::test {

class ImageFileTest : public ::testing::Test {
protected:
    // Writes `bytes` to `name` in the test's folder; the file's path.
    QString write(const QString &name, const QByteArray &bytes) {
        const QString path = m_dir.filePath(name);
        EXPECT_TRUE(writeBytes(path, bytes));
        return path;
    }

    QTemporaryDir m_dir;
};

} // namespace tarvel::test
