/*
 * Makes the toolbar's items by identifier and passes what the user does in them to a delegate.
 * Installing walks the default identifiers, and makeItem picks the maker for each; the makers of
 * the search, slider and action items also keep the pointers that the accessors return. Typed text
 * reaches the delegate after a pause, Return sends it at once, and clicks and slider moves go
 * straight through. Without a delegate the input is dropped, except that the slider's size is
 * still saved.
 */
#include "browser/content/maintoolbar.h"

#include "browser/content/maintoolbardelegate.h"
#include "browser/content/thumbnailsizekey.h"
#include "design/appiconbutton.h"
#include "design/design.h"
#include "design/tokenicon.h"
#include "platform/clock.h"
#include "platform/userdefaults.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QToolBar>

#include <algorithm>

namespace tarvel {

// The identifiers also become the object names of the items, by which they can be found; the
// flexible space alone gets no name.
const QString MainToolbar::searchIdentifier = QStringLiteral("toolbar.search");
const QString MainToolbar::flexibleSpaceIdentifier = QStringLiteral("toolbar.flexibleSpace");
const QString MainToolbar::thumbnailSliderIdentifier = QStringLiteral("toolbar.thumbnailSlider");
const QString MainToolbar::actionButtonsIdentifier = QStringLiteral("toolbar.actionButtons");

namespace {

// An item holding a row of controls centred vertically, with the given spacing and side insets.
struct ItemRow {
    // Owned by the parent given to makeItemRow; the row layout belongs to this item in turn.
    QWidget *item;
    QHBoxLayout *row;
};

ItemRow makeItemRow(const QString &identifier, const QString &label, const QString &toolTip, int spacing,
                    int leading, int trailing, QWidget *parent) {
    auto *item = new QWidget(parent);
    item->setObjectName(identifier);
    item->setAccessibleName(label);
    item->setToolTip(toolTip);
    auto *row = new QHBoxLayout(item);
    row->setSpacing(spacing);
    row->setContentsMargins(leading, 0, trailing, 0);
    row->setAlignment(Qt::AlignVCenter);
    return {item, row};
}

} // namespace

MainToolbar::MainToolbar(Clock &clock, UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_defaults(defaults) {}

MainToolbar::~MainToolbar() = default;

QLineEdit *MainToolbar::searchField() const { return m_searchField; }

QSlider *MainToolbar::slider() const { return m_slider; }

AppIconButton *MainToolbar::filterButton() const { return m_filterButton; }

// The order is the order in the toolbar. The space takes the spare width, which keeps the search
// field at one end and pushes the slider and buttons to the other.
QStringList MainToolbar::defaultItemIdentifiers() {
    return {searchIdentifier, flexibleSpaceIdentifier, thumbnailSliderIdentifier, actionButtonsIdentifier};
}

// Each call makes a new widget. Asking for the same search, slider or action item again moves the
// accessor to the latest one.
QWidget *MainToolbar::makeItem(const QString &identifier, QWidget *parent) {
    if (identifier == searchIdentifier)
        return makeSearchItem(parent);
    if (identifier == thumbnailSliderIdentifier)
        return makeSliderItem(parent);
    if (identifier == actionButtonsIdentifier)
        return makeActionButtonsItem(parent);
    if (identifier == flexibleSpaceIdentifier) {
        auto *space = new QWidget(parent);
        space->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return space;
    }
    // An unknown identifier gives null; install does not meet this case, since it walks only the
    // identifiers handled above.
    return nullptr;
}

// Meant for one call per toolbar: a second would add another full set of items.
void MainToolbar::install(QToolBar &toolbar) {
    for (const QString &identifier : defaultItemIdentifiers())
        toolbar.addWidget(makeItem(identifier, &toolbar));
}

QWidget *MainToolbar::makeSearchItem(QWidget *parent) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(searchIdentifier);
    field->setPlaceholderText(tr("Search"));
    field->setToolTip(tr("Search assets"));
    field->setAccessibleName(tr("Search"));
    field->setClearButtonEnabled(true);
    field->setFixedWidth(searchFieldWidth);
    // textEdited, unlike textChanged, is not sent for a setText from code, so filling the field by
    // program starts no search.
    connect(field, &QLineEdit::textEdited, this, &MainToolbar::searchTextEdited);
    connect(field, &QLineEdit::returnPressed, this, &MainToolbar::searchReturnPressed);
    m_searchField = field;
    return field;
}

QWidget *MainToolbar::makeSliderItem(QWidget *parent) {
    const auto [item, row] = makeItemRow(thumbnailSliderIdentifier, tr("Size"), tr("Thumbnail size"), 6, 14, 0, parent);
    auto *icon = new TokenIcon(QStringLiteral("circle.grid.2x2"), 16, colors::contentStrong(), item);
    icon->setAccessibleName(tr("Thumbnail size"));
    row->addWidget(icon);
    auto *slider = new QSlider(Qt::Horizontal, item);
    // Set before the value, because a new slider runs from 0 to 99 and would cut a larger size
    // down.
    slider->setRange(minimumThumbnailSize, maximumThumbnailSize);
    slider->setFixedWidth(sliderWidth);
    const double stored = m_defaults.number(thumbnailSizeKey);
    // A stored 0 is taken as no size chosen and gives the default. Other values are clamped, so a
    // saved size outside the range lands on its nearest end.
    slider->setValue(stored == 0 ? defaultThumbnailSize
                                 : int(std::clamp(stored, double(minimumThumbnailSize), double(maximumThumbnailSize))));
    // Connected after setValue, so restoring the size is neither written back to the defaults nor
    // reported as a change.
    connect(slider, &QSlider::valueChanged, this, &MainToolbar::sliderChanged);
    row->addWidget(slider);
    m_slider = slider;
    return item;
}

QWidget *MainToolbar::makeActionButtonsItem(QWidget *parent) {
    const auto [item, row] = makeItemRow(actionButtonsIdentifier, tr("Actions"), tr("Filter and import"), 8, 8, 4, parent);
    auto *filter = new AppIconButton(QStringLiteral("line.3.horizontal.decrease.circle"), QString(),
                                     AppIconButtonVariant::hudGlass, AppIconButtonSize::small, item);
    filter->setAccessibleName(tr("Filter"));
    connect(filter, &AppIconButton::clicked, this, [this, filter] {
        // Looked up at each click, so the delegate may be set or replaced after the items are
        // made.
        if (m_delegate)
            m_delegate->filterClicked(filter);
    });
    auto *import = new AppIconButton(QStringLiteral("plus"), QString(), AppIconButtonVariant::primary,
                                     AppIconButtonSize::small, item);
    import->setAccessibleName(tr("Import"));
    connect(import, &AppIconButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->importClicked();
    });
    row->addWidget(filter);
    row->addWidget(import);
    m_filterButton = filter;
    return item;
}

void MainToolbar::searchTextEdited() {
    const QString text = m_searchField->text();
    // Each edit restarts the wait, so typing "cat" quickly gives one call with "cat" instead of
    // three. The text is copied here, as it was at the last edit.
    m_searchDebounce.cancel();
    m_searchDebounce = m_clock.callAfter(searchDebounceInterval, this, [this, text] {
        if (m_delegate)
            m_delegate->searchTextChanged(text);
    });
}

void MainToolbar::searchReturnPressed() {
    // Without this the waiting call would send the text a second time after Return.
    m_searchDebounce.cancel();
    if (m_delegate)
        m_delegate->searchTextChanged(m_searchField->text());
}

void MainToolbar::sliderChanged(int value) {
    // Saved before the delegate is told, so a delegate that reads the stored size finds the new
    // one.
    m_defaults.set(thumbnailSizeKey, double(value));
    if (m_delegate)
        m_delegate->thumbnailSizeChanged(value);
}

} // namespace tarvel
