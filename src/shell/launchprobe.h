#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace tarvel {

// Tells a launch benchmark when the user sees what they wait for, one line on stdout each, reported once
// the painting pass that showed it has been flushed to the window and the display server has drawn it:
//   "first paint"      the window has painted for the first time;
//   "grid shown"       the library's grid has painted with assets laid out;
//   "thumbnails shown" a cell of that grid has painted its thumbnail.
// Then it closes the window, which quits the program the way a user does: after "thumbnails shown" when
// start-up opened a library, after the first paint when it found none. The program installs it only when
// the environment asks for it (TARVEL_REPORT_FIRST_PAINT).
class LaunchProbe final : public QObject {
    Q_OBJECT

public:
    // What a painted widget of the window shows; the composition root knows the grid and its cells.
    struct PaintedContent {
        std::function<bool(const QWidget &)> isLaidOutGrid;
        std::function<bool(const QWidget &)> isThumbnail;
    };

    LaunchProbe(QWidget *window, PaintedContent content, QObject *parent = nullptr);
    ~LaunchProbe() override;

    // Start-up has opened the initial library (`opened`), or found none.
    void initialLibraryResolved(bool opened);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Milestone { firstPaint, gridShown, thumbnailsShown };

    // Reports the milestone after the current painting pass.
    void reportAfterPass(Milestone milestone);
    // Returns once the display server has carried out what the window sent it so far.
    void waitUntilOnScreen() const;
    void finish();

    QPointer<QWidget> m_window;
    const PaintedContent m_content;
    bool m_painted = false;
    bool m_firstPaintReported = false;
    bool m_gridShown = false;
    bool m_thumbnailShown = false;
    std::optional<bool> m_libraryOpened; // set once start-up resolved the library
};

} // namespace tarvel
