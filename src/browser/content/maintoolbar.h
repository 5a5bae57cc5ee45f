#pragma once

#include "platform/scheduledcall.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>

class QLineEdit;
class QSlider;
class QToolBar;
class QWidget;

namespace tarvel {

class AppIconButton;
class Clock;
class MainToolbarDelegate;
class UserDefaults;

// A window toolbar of search field, thumbnail-size slider and two round buttons (filter and import) that
// reports their use to a MainToolbarDelegate. The content area uses its own toolbar view instead; this
// one serves a window that wants the controls in a toolbar of its own:
//   MainToolbar items(clock, defaults);
//   items.setDelegate(&handler);
//   items.install(*window.addToolBar(...));
class MainToolbar final : public QObject {
    Q_OBJECT

public:
    static const QString searchIdentifier;
    static const QString flexibleSpaceIdentifier;
    static const QString thumbnailSliderIdentifier;
    static const QString actionButtonsIdentifier;
    static constexpr std::chrono::milliseconds searchDebounceInterval{200};
    static constexpr int searchFieldWidth = 220;
    static constexpr int sliderWidth = 100;
    static constexpr int minimumThumbnailSize = 80;
    static constexpr int maximumThumbnailSize = 300;
    static constexpr int defaultThumbnailSize = 150;

    // The slider starts at the size kept in `defaults` under "thumbnailSize" and writes it there.
    MainToolbar(Clock &clock, UserDefaults &defaults, QObject *parent = nullptr);
    ~MainToolbar() override;

    // Not owned; every report is skipped while there is none.
    void setDelegate(MainToolbarDelegate *delegate) { m_delegate = delegate; }

    // The items a toolbar shows, in order; they are also all the items it may show.
    static QStringList defaultItemIdentifiers();
    static QStringList allowedItemIdentifiers() { return defaultItemIdentifiers(); }
    // A new widget for the item (the flexible space is an expanding spacer), or null for an unknown
    // identifier. The search field, slider and filter button of the last items made are the ones kept.
    QWidget *makeItem(const QString &identifier, QWidget *parent = nullptr);
    // Adds the default items to `toolbar`.
    void install(QToolBar &toolbar);

    QLineEdit *searchField() const;
    QSlider *slider() const;
    AppIconButton *filterButton() const;

private:
    QWidget *makeSearchItem(QWidget *parent);
    QWidget *makeSliderItem(QWidget *parent);
    QWidget *makeActionButtonsItem(QWidget *parent);
    void searchTextEdited();
    void searchReturnPressed();
    void sliderChanged(int value);

    Clock &m_clock;
    UserDefaults &m_defaults;
    MainToolbarDelegate *m_delegate = nullptr;
    QPointer<QLineEdit> m_searchField;
    QPointer<QSlider> m_slider;
    QPointer<AppIconButton> m_filterButton;
    ScheduledCall m_searchDebounce;
};

} // namespace tarvel
