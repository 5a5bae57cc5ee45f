// The name field with its colour badge and the colour row of the library sheets.

#include "screens/modals/librarynamecolorsection.h"

#include "screens/modals/librarycolorswatch.h"
#include "design/choicegroupfocus.h"
#include "design/design.h"
#include "design/iconlibrary.h"
#include "design/tarveltextfield.h"
#include "design/tokenlabel.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tarvel {

namespace {

// Lays out the name field, the badge inside it and the row of swatches, and keeps the three in
// step. A picked swatch calls selectColor(), which stores the colour, recolours the badge, moves
// the check mark and tells the focus group where the choice now is. The constructor ends its setup
// with the same call, so badge, swatches and focus group must exist by then. Text changes and
// Return in the field are passed on as this section's own signals. The badge sits in no layout; an
// event filter on the field positions it.
constexpr int sectionSpacing = 12;
constexpr int nameBlockSpacing = 8;
constexpr int swatchSpacing = 4;
constexpr int badgeSide = 28;
constexpr int badgeInset = 4;
constexpr double badgeCornerRadius = 8;
constexpr double badgeIconSize = 12;
constexpr double fieldCornerRadius = 12;
// The badge and its inset take 28 + 4 = 32 pixels of the trailing end, so reserving 44 leaves 12
// between the text and the badge.
constexpr double fieldTrailingSpace = 44;

} // namespace

// The square at the field's trailing end: the chosen colour with the library icon in white. It lets
// clicks through to the field.
class LibraryNameColorSection::ColorBadge final : public QWidget {
public:
    explicit ColorBadge(QWidget *parent)
        : QWidget(parent) {
        setFixedSize(badgeSide, badgeSide);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setColor(LibraryColor color) {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(libraryDisplayColor(m_color));
        painter.drawRoundedRect(QRectF(rect()), badgeCornerRadius, badgeCornerRadius);
        const IconLibrary &icons = IconLibrary::shared();
        std::optional<Icon> icon = icons.templateIcon(QStringLiteral("sidebar_library_icon"));
        // The second icon stands in when the first cannot be found; with neither, the badge is a
        // plain coloured square.
        if (!icon)
            icon = icons.templateIcon(QStringLiteral("books.vertical.fill"));
        if (icon) {
            // Centres the icon: (28 - 12) / 2 = 8 pixels from the left and the top.
            const QRectF box(QPointF((width() - badgeIconSize) / 2, (height() - badgeIconSize) / 2),
                             QSizeF(badgeIconSize, badgeIconSize));
            icons.paint(painter, box, *icon, Qt::white);
        }
    }

private:
    LibraryColor m_color = LibraryColor::red;
};

QList<LibraryColor> LibraryNameColorSection::offeredColors() {
    QList<LibraryColor> colors = libraryColorRawValues.cases();
    // Yellow is recognised by its raw text. The other colours keep the order in which cases()
    // lists them, which becomes the order of the row.
    colors.removeIf([](LibraryColor color) { return libraryColorRawValues.text(color) == u"yellow"; });
    return colors;
}

LibraryNameColorSection::LibraryNameColorSection(const QString &name, LibraryColor color, double swatchDiameter,
                                                 QWidget *parent)
    : QWidget(parent)
    , m_selectedColor(color) {
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(sectionSpacing);

    auto *nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(nameBlockSpacing);
    nameBlock->addWidget(new TokenLabel(QCoreApplication::translate("LibrarySheets", "Name"),
                                        fonts::system(13, QFont::Medium), colors::contentStrong(), this));
    TarvelTextFieldOptions options;
    options.placeholder = QCoreApplication::translate("LibrarySheets", "Library name");
    options.size = TarvelTextFieldSize::medium;
    options.cornerRadius = fieldCornerRadius;
    options.reservedTrailingSpace = fieldTrailingSpace;
    options.selectionColor = colors::actionsPrimaryDefault();
    options.selectionTextColor = colors::contentOnAccentStrong();
    m_field = new TarvelTextFieldWithFocus(options, this);
    // Set before textChanged is connected at the end, so the starting name does not raise
    // nameChanged.
    m_field->setText(name);
    m_field->installEventFilter(this);
    nameBlock->addWidget(m_field);
    layout->addLayout(nameBlock);

    // As a child of the field the badge moves along with it and is positioned in the field's own
    // coordinates.
    m_badge = new ColorBadge(m_field);
    m_badge->setColor(color);

    // The gaps give way when the row is wider than the screen (the settings sheet's 400), so that every
    // swatch stays whole.
    auto *row = new QHBoxLayout;
    // Layout spacing would be a fixed gap. The spacer items added below are the only gaps, and
    // their Preferred policy lets them shrink.
    row->setSpacing(0);
    for (const LibraryColor offered : offeredColors()) {
        if (!m_swatches.isEmpty())
            row->addSpacerItem(new QSpacerItem(swatchSpacing, 0, QSizePolicy::Preferred, QSizePolicy::Minimum));
        auto *swatch = new LibraryColorSwatch(offered, swatchDiameter, this);
        connect(swatch, &LibraryColorSwatch::picked, this, &LibraryNameColorSection::selectColor);
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    // Takes up the spare width, so the swatches stay together at the leading end.
    row->addStretch();
    layout->addLayout(row);
    m_swatchFocus = new ChoiceGroupFocus({m_swatches.begin(), m_swatches.end()});
    // The member already holds this colour, but the check mark and the focus group's entry point
    // are only set by this call.
    selectColor(color);

    connect(m_field, &TarvelTextFieldWithFocus::textChanged, this, &LibraryNameColorSection::nameChanged);
    connect(m_field, &TarvelTextFieldWithFocus::submitted, this, &LibraryNameColorSection::submitted);
}

QString LibraryNameColorSection::name() const { return m_field->text(); }

QWidget *LibraryNameColorSection::badge() const { return m_badge; }

void LibraryNameColorSection::selectColor(LibraryColor color) {
    m_selectedColor = color;
    m_badge->setColor(color);
    for (LibraryColorSwatch *swatch : std::as_const(m_swatches)) {
        swatch->setChosen(swatch->color() == color);
        // A colour without a swatch, such as yellow, leaves all swatches unmarked and the focus
        // group as it was; the badge still shows the colour.
        if (swatch->color() == color)
            m_swatchFocus->setChosen(swatch);
    }
}

bool LibraryNameColorSection::eventFilter(QObject *watched, QEvent *event) {
    // Only watches: the field still handles the event itself, since the base class result is what
    // gets returned.
    if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        placeBadge();
    return QWidget::eventFilter(watched, event);
}

void LibraryNameColorSection::placeBadge() {
    // For a field of 360 by 36 the badge lands at x = 360 - 4 - 28 = 328 and y = (36 - 28) / 2 =
    // 4. Raising it keeps it above the field's other children.
    m_badge->move(m_field->width() - badgeInset - badgeSide, (m_field->height() - badgeSide) / 2);
    m_badge->raise();
}

} // namespace tarvel
