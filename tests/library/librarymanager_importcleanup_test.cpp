// An import that gives up after its copy was written removes that copy, and only it: a file another program
// put at the copy's name meanwhile (a sync tool, a user's own copy into the folder) has no row and no hold of
// the program's to keep it, and stays all the same.
#include "importfixture.h"
#include "support/drawingprocesstestseam.h"
#include "support/standindrawingprocesses.h"

#include <QDir>
#include <QFile>

namespace tarvel::test {
namespace {

class ImportCleanUpTest : public ImportTest {};

TEST_F(ImportCleanUpTest, a_failed_import_keeps_the_file_another_program_put_at_its_copys_name) {
    openNewLibrary(QStringLiteral("Clean-up"));
    const QString drawing = writeSource(QStringLiteral("drawing.svg"),
                                        "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='30'/>");
    const QString copy =
        QDir(assetsFolder()).filePath(QString::fromLatin1(importMonth) + QStringLiteral("/drawing.svg"));
    const QByteArray othersBytes = "another program's file";
    const QString others = writeSource(QStringLiteral("others/drawing.svg"), othersBytes);
    // In the drawing process's place: once the import's copy is there, another program moves a file of its
    // own onto that name, and the drawing is refused.
    const QString refusing = sourcePath(QStringLiteral("refusing-drawing-process"));
    ASSERT_TRUE(writeScript(
        refusing, "read length\nhead -c \"$length\" >/dev/null\nif [ -e '" + QFile::encodeName(copy) +
                      "' ]; then mv -f '" + QFile::encodeName(others) + "' '" + QFile::encodeName(copy) +
                      "' && echo 'error its name was taken'; else echo 'error no copy'; fi\n"));
    const DrawingProcessTestSeam seam(refusing);

    const Result<Asset> imported = importFile(drawing);

    ASSERT_FALSE(imported);
    ASSERT_TRUE(imported.error().contains(QStringLiteral("its name was taken")))
        << imported.error().toStdString();
    EXPECT_TRUE(manager->assets.get().isEmpty());
    QFile kept(copy);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << "the other program's file went with the import's";
    EXPECT_EQ(kept.readAll(), othersBytes);
}

} // namespace
} // namespace tarvel::test
