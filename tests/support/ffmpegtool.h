#pragma once

#include "support/requiredtool.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarvel::test {

// The ffmpeg command-line tool that tests use to make media fixtures; empty when it is not
// installed, and tests that need it skip.
QString ffmpegProgram();

// Runs ffmpeg quietly with `arguments` (overwriting outputs); true when it succeeded.
bool runFfmpeg(const QStringList &arguments);

// Writes a video made by an FFmpeg filter graph, e.g. "testsrc=size=160x90:rate=25:duration=1",
// encoded with `encoderOptions` (H.264 in 4:2:0 when none are given).
bool writeTestVideo(const QString &path, const QString &filterGraph, const QStringList &encoderOptions = {});

// Base of tests that make video fixtures in a temporary folder; they skip without ffmpeg.
class VideoFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (ffmpegProgram().isEmpty())
            SKIP_WITHOUT_TOOL("the ffmpeg tool, to make video fixtures");
        ASSERT_TRUE(m_dir.isValid());
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }

    QTemporaryDir m_dir;
};

} // namespace tarvel::test
