#pragma once

#include "platform/scheduledcall.h"

#include <QWidget>

#include <chrono>
#include <functional>

class QLabel;
class QLineEdit;
class QSlider;

namespace tarvel {

class Clock;

// The bar above the grid: the collection's title, the search box and the thumbnail-size slider. Typing
// applies the search 0.2 s after the last change, Return at once; Esc clears it, or gives up the focus
// when it is already empty.
class ContentToolbarView final : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds searchDebounceInterval{200};
    static constexpr int minimumThumbnailSize = 80;
    static constexpr int maximumThumbnailSize = 300;

    explicit ContentToolbarView(Clock &clock, QWidget *parent = nullptr);

    // Called with the search text when it is applied.
    std::function<void(const QString &text)> onSearch;
    // Called with the slider's size and whether it is being dragged.
    std::function<void(double size, bool isDragging)> onThumbnailSizeChanged;

    void setTitle(const QString &title);
    QString title() const;
    // Empties the box and applies the empty search at once; a pending typed text is never applied.
    void clearSearch();
    void setThumbnailSliderValue(double size);

    QLineEdit &searchField() const { return *m_searchField; }
    QSlider &thumbnailSlider() const { return *m_slider; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The label and field colours follow light and dark; they are not painted here.
    void applyColors();
    void scheduleSearch();
    void applySearch();

    Clock &m_clock;
    QLabel *m_title = nullptr;
    QLineEdit *m_searchField = nullptr;
    QSlider *m_slider = nullptr;
    ScheduledCall m_searchDebounce;
};

} // namespace tarvel
