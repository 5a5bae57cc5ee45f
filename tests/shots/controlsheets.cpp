// Renders every control in each variant, size and state, light and dark, at 1x and 2x, into PNG
// files in the folder TARVEL_SCREENSHOT_DIR names, so a person can look at them. A tool run by
// scripts/shots, not a test: what it checks is left to the eye.

#include "design/appbutton.h"
#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/confirmationmodal.h"
#include "design/controlpainting.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/shadowpainter.h"
#include "design/tarvelbutton.h"
#include "design/tarveliconbutton.h"
#include "design/tarvellogo.h"
#include "design/tarveltextfield.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "support/pictureprobe.h"

#include <QDir>
#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

using namespace tarvel;
using tarvel::test::saveScreenshot;

namespace {

// A page in the window's background colour holding a grid of controls with row and column captions.
class Sheet final : public QWidget {
public:
    // The layout is made with the sheet as its parent, which installs it and gives the sheet its
    // ownership. Row 0 and, where rows are named, column 0 are left to captions by the tests
    // below.
    explicit Sheet(DynamicColor background = colors::pageBackground())
        : m_background(std::move(background)) {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(24, 24, 24, 24);
        m_grid->setHorizontalSpacing(16);
        m_grid->setVerticalSpacing(12);
    }
    void caption(int row, int column, const QString &text) {
        auto *label = new TokenLabel(text, fonts::system(11, QFont::Medium), colors::contentMuted(), this);
        m_grid->addWidget(label, row, column, Qt::AlignLeft | Qt::AlignVCenter);
    }
    // The sheet takes the widget over and deletes it with itself. The alignment keeps a control at
    // its own size, where a grid cell without one would stretch it. A span lets a wide field lie
    // across several columns of small buttons.
    void place(int row, int column, QWidget *widget, int columnSpan = 1) {
        widget->setParent(this);
        m_grid->addWidget(widget, row, column, 1, columnSpan, Qt::AlignLeft | Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        // Resolved at each paint and not once in the constructor, so the colour is that of the
        // appearance in force while the sheet is rendered.
        painter.fillRect(rect(), m_background.resolve());
    }

private:
    DynamicColor m_background;
    QGridLayout *m_grid;
};

// Builds the sheet in each appearance and writes it at 1x and 2x.
void renderSheet(const QString &name, const std::function<QWidget *()> &build) {
    for (const bool dark : {false, true}) {
        // Set before build() runs, so a control that looks up a colour while it is constructed
        // finds the right appearance. For the same reason the sheet is built afresh for each mode
        // and not repainted.
        Appearance::shared().setMode(dark ? AppearanceMode::dark : AppearanceMode::light);
        // Owns the sheet and, through it, the controls placed on it; they are gone before the next
        // round changes the appearance.
        std::unique_ptr<QWidget> sheet(build());
        sheet->resize(sheet->sizeHint()); // adjustSize would cap it to the small offscreen screen
        sheet->show();                    // lays out the grid; the offscreen platform shows nothing
        for (const int ratio : {1, 2}) {
            // The image has `ratio` times the pixels each way, and the device pixel ratio keeps
            // the painting in the sheet's own units: a sheet of 500 by 300 at 2x fills 1000 by 600
            // pixels, drawn finer and not merely enlarged.
            QImage image(sheet->size() * ratio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            // A new QImage holds uninitialised memory, which would show wherever the sheet leaves
            // a pixel unpainted or blends with it.
            image.fill(Qt::transparent);
            sheet->render(&image);
            // The name "icons" in dark at ratio 2 becomes "icons-dark@2x".
            saveScreenshot(image, QStringLiteral("%1-%2@%3x")
                                      .arg(name, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                      .arg(ratio));
        }
    }
    // The appearance is shared by the whole process, so a dark mode left behind would carry over
    // into whatever runs next.
    Appearance::shared().setMode(AppearanceMode::light);
}

// `forced` has no common call: the app buttons take it through setForceHoverState and the app icon
// buttons through setActive, each in its own test.
enum class Look { rest, hover, forced, disabled };
// Captions and buttons both walk this list, so its order is the order of the columns and the two
// stay in line.
const QList<std::pair<Look, const char *>> buttonLooks = {
    {Look::rest, "rest"}, {Look::hover, "hover"}, {Look::forced, "active"}, {Look::disabled, "disabled"}};

// Fits any button type with setHovered and setEnabled. Hover is set by hand, as no pointer moves
// over the sheet. `rest` and `forced` pass through unchanged.
template <typename Button> void applyLook(Button *button, Look look) {
    if (look == Look::hover)
        button->setHovered(true);
    if (look == Look::disabled)
        button->setEnabled(false);
}

TEST(ControlSheets, app_buttons) {
    renderSheet(QStringLiteral("app-buttons"), [] {
        auto *sheet = new Sheet;
        const QList<std::pair<AppButtonVariant, const char *>> variants = {
            {AppButtonVariant::primary, "primary"},
            {AppButtonVariant::secondary, "secondary"},
            {AppButtonVariant::ghost, "ghost"}};
        const QList<std::pair<AppButtonSize, const char *>> sizes = {{AppButtonSize::small, "small"},
                                                                     {AppButtonSize::medium, "medium"},
                                                                     {AppButtonSize::large, "large"}};
        // Column 0 is for the row names. The four looks take columns 1 to 4 and the special cases
        // 5 to 8, in the same order in which the loop below places them.
        int column = 1;
        for (const auto &[look, lookName] : buttonLooks)
            sheet->caption(0, column++, QString::fromLatin1(lookName));
        sheet->caption(0, column++, QStringLiteral("icon only"));
        sheet->caption(0, column++, QStringLiteral("title only"));
        sheet->caption(0, column++, QStringLiteral("trailing, badge"));
        sheet->caption(0, column, QStringLiteral("title at 50 %, 0 %"));
        int row = 1;
        // Three variants in three sizes give nine rows, from "primary small" in row 1 to "ghost
        // large" in row 9.
        for (const auto &[variant, variantName] : variants) {
            for (const auto &[size, sizeName] : sizes) {
                sheet->caption(
                    row, 0, QStringLiteral("%1 %2").arg(QLatin1String(variantName), QLatin1String(sizeName)));
                column = 1;
                for (const auto &[look, lookName] : buttonLooks) {
                    auto *button = new AppButton(QStringLiteral("Tags"), QString(), variant, size);
                    button->setPdfIconName(QStringLiteral("tag"));
                    if (look == Look::forced)
                        button->setForceHoverState(true);
                    applyLook(button, look);
                    sheet->place(row, column++, button);
                }
                sheet->place(row, column++,
                             new AppButton(QString(), QStringLiteral("sidebarleft"), variant, size));
                sheet->place(row, column++,
                             new AppButton(QStringLiteral("Import"), QString(), variant, size));
                auto *trailing = new AppButton(QStringLiteral("Filters"), QStringLiteral("chevron.down"),
                                               variant, size, AppButtonIconPosition::trailing);
                // The badge gets room in a holder 8 larger each way than the button's size hint,
                // with the button at the left edge and 6 down. The hint is read before the badge
                // is set.
                auto *badged = new QWidget;
                badged->setFixedSize(trailing->sizeHint() + QSize(8, 8));
                trailing->setParent(badged);
                trailing->move(0, 6);
                // The large size shows a count of three digits, the others one of a single digit.
                trailing->setBadgeCount(size == AppButtonSize::large ? 123 : 3);
                sheet->place(row, column++, badged);
                // Two moments of a title fading away, side by side in one cell: half visible, then
                // gone.
                auto *fading = new QWidget;
                auto *half = new AppButton(QStringLiteral("Colors"), QString(), variant, size);
                half->setPdfIconName(QStringLiteral("color"));
                half->setParent(fading);
                half->setTitleVisibility(0.5);
                // Three quarters of the full width, in whole pixels: a hint of 101 gives 303 / 4 =
                // 75.
                half->setFixedWidth(half->sizeHint().width() * 3 / 4);
                auto *none = new AppButton(QStringLiteral("Colors"), QString(), variant, size);
                none->setPdfIconName(QStringLiteral("color"));
                none->setParent(fading);
                none->setTitleVisibility(0);
                // As wide as the metrics' height, so with its title gone the button is a square
                // around its icon.
                none->setFixedWidth(appButtonMetrics(size).height);
                none->move(half->width() + 8, 0);
                // right() is the last pixel inside the button, one less than x plus width, hence
                // the + 1. With `half` 75 wide and `none` 32 wide at x 83, right() is 114 and the
                // holder 115.
                fading->setFixedSize(none->geometry().right() + 1, appButtonMetrics(size).height);
                sheet->place(row, column, fading);
                ++row;
            }
        }
        return sheet;
    });
}

TEST(ControlSheets, app_icon_buttons) {
    renderSheet(QStringLiteral("app-icon-buttons"), [] {
        auto *sheet = new Sheet;
        const QList<std::pair<AppIconButtonVariant, const char *>> variants = {
            {AppIconButtonVariant::ghost, "ghost"},   {AppIconButtonVariant::secondary, "secondary"},
            {AppIconButtonVariant::filled, "filled"}, {AppIconButtonVariant::primary, "primary"},
            {AppIconButtonVariant::glass, "glass"},   {AppIconButtonVariant::hudGlass, "hudGlass"}};
        const QList<std::pair<AppIconButtonSize, const char *>> sizes = {{AppIconButtonSize::xsmall, "xs"},
                                                                         {AppIconButtonSize::small, "s"},
                                                                         {AppIconButtonSize::medium, "m"},
                                                                         {AppIconButtonSize::large, "l"}};
        // Four sizes with four looks each fill columns 1 to 16; "s disabled", for one, heads
        // column 8. The button loops below nest in the same order, size outside and look inside,
        // and must keep doing so.
        int column = 1;
        for (const auto &[size, sizeName] : sizes) {
            for (const auto &[look, lookName] : buttonLooks)
                sheet->caption(0, column++,
                               QStringLiteral("%1 %2").arg(QLatin1String(sizeName), QLatin1String(lookName)));
        }
        int row = 1;
        for (const auto &[variant, variantName] : variants) {
            sheet->caption(row, 0, QString::fromLatin1(variantName));
            column = 1;
            for (const auto &[size, sizeName] : sizes) {
                for (const auto &[look, lookName] : buttonLooks) {
                    // Symbols in the first two sizes, state-aware icons in the others.
                    const bool symbol = size == AppIconButtonSize::xsmall || size == AppIconButtonSize::small;
                    // Exactly one of the two name arguments is filled: the first for a symbol, the
                    // second for a state-aware icon.
                    auto *button =
                        new AppIconButton(symbol ? QStringLiteral("xmark") : QString(),
                                          symbol ? QString() : QStringLiteral("sidebarleft"), variant, size);
                    if (look == Look::forced)
                        button->setActive(true);
                    applyLook(button, look);
                    if (variant == AppIconButtonVariant::hudGlass) {
                        // Made for dark media: shown over a dark photo-like swatch.
                        auto *media = new QWidget;
                        // A plain widget paints no background of its own; with this it fills
                        // itself with the palette's Window colour, which is fixed here and so the
                        // same in both appearances.
                        media->setAutoFillBackground(true);
                        QPalette palette = media->palette();
                        palette.setColor(QPalette::Window, QColor(0x2B, 0x33, 0x3D));
                        media->setPalette(palette);
                        // The 8 extra pixels are split evenly by the move to (4, 4), which leaves
                        // a border of 4 on every side.
                        media->setFixedSize(button->size() + QSize(8, 8));
                        button->setParent(media);
                        button->move(4, 4);
                        sheet->place(row, column++, media);
                        // The swatch has taken this cell. Going on would pull the button out of it
                        // into a cell of its own and push the rest of the row out from under its
                        // captions.
                        continue;
                    }
                    sheet->place(row, column++, button);
                }
            }
            ++row;
        }
        return sheet;
    });
}

TEST(ControlSheets, tarvel_buttons) {
    renderSheet(QStringLiteral("tarvel-buttons"), [] {
        // Drawn on the overlay surface instead of the page background that Sheet uses by default.
        auto *sheet = new Sheet(colors::surfaceOverlay());
        const QList<std::pair<TarvelButtonVariant, const char *>> variants = {
            {TarvelButtonVariant::primary, "primary"},
            {TarvelButtonVariant::secondary, "secondary"},
            {TarvelButtonVariant::ghost, "ghost"},
            {TarvelButtonVariant::danger, "danger"}};
        const QList<std::pair<TarvelButtonSize, const char *>> sizes = {{TarvelButtonSize::xsmall, "xsmall"},
                                                                        {TarvelButtonSize::small, "small"},
                                                                        {TarvelButtonSize::medium, "medium"},
                                                                        {TarvelButtonSize::large, "large"}};
        // Has no "active" entry, since no call in this test forces that look. The three looks take
        // columns 1 to 3, and the symbol, icon and wide examples 4 to 6.
        const QList<std::pair<Look, const char *>> looks = {
            {Look::rest, "rest"}, {Look::hover, "hover"}, {Look::disabled, "disabled"}};
        int column = 1;
        for (const auto &[look, lookName] : looks)
            sheet->caption(0, column++, QString::fromLatin1(lookName));
        sheet->caption(0, column++, QStringLiteral("symbol + title"));
        sheet->caption(0, column++, QStringLiteral("icon only"));
        sheet->caption(0, column, QStringLiteral("fill width"));
        int row = 1;
        for (const auto &[variant, variantName] : variants) {
            for (const auto &[size, sizeName] : sizes) {
                sheet->caption(
                    row, 0, QStringLiteral("%1 %2").arg(QLatin1String(variantName), QLatin1String(sizeName)));
                column = 1;
                for (const auto &[look, lookName] : looks) {
                    auto *button =
                        new TarvelButton(QStringLiteral("Continue"), QString(), QString(), variant, size);
                    applyLook(button, look);
                    sheet->place(row, column++, button);
                }
                sheet->place(row, column++,
                             new TarvelButton(QStringLiteral("New Folder"), QStringLiteral("plus"), QString(),
                                              variant, size));
                sheet->place(
                    row, column++,
                    new TarvelButton(QString(), QString(), QStringLiteral("settings"), variant, size));
                // The final `true` asks the button to fill its width. The grid would give it no
                // more than its own size, so the fixed 200 below supplies the width to fill.
                auto *wide = new TarvelButton(QStringLiteral("Open Settings"), QString(), QString(), variant,
                                              size, true);
                wide->setFixedWidth(200);
                sheet->place(row, column, wide);
                ++row;
            }
        }
        return sheet;
    });
}

TEST(ControlSheets, tarvel_icon_buttons_and_text_fields) {
    renderSheet(QStringLiteral("tarvel-icon-buttons-and-fields"), [] {
        auto *sheet = new Sheet(colors::surfaceOverlay());
        const QList<std::pair<TarvelIconButtonVariant, const char *>> variants = {
            {TarvelIconButtonVariant::ghost, "ghost"},
            {TarvelIconButtonVariant::secondary, "secondary"},
            {TarvelIconButtonVariant::filled, "filled"}};
        const QList<TarvelIconButtonSize> sizes = {TarvelIconButtonSize::xsmall, TarvelIconButtonSize::small,
                                                   TarvelIconButtonSize::medium, TarvelIconButtonSize::large};
        const QList<std::pair<Look, const char *>> looks = {
            {Look::rest, "rest"}, {Look::hover, "hover"}, {Look::disabled, "disabled"}};
        int column = 1;
        // These names run parallel to `sizes`: the first name heads the three columns of the first
        // size, and so on, so a change to one list needs the same change in the other.
        for (const char *size : {"xs", "s", "m", "l"}) {
            for (const auto &[look, lookName] : looks)
                sheet->caption(0, column++,
                               QStringLiteral("%1 %2").arg(QLatin1String(size), QLatin1String(lookName)));
        }
        int row = 1;
        for (const auto &[variant, variantName] : variants) {
            sheet->caption(row, 0, QString::fromLatin1(variantName));
            column = 1;
            for (TarvelIconButtonSize size : sizes) {
                for (const auto &[look, lookName] : looks) {
                    auto *button =
                        new TarvelIconButton(QStringLiteral("xmark"), QStringLiteral("close"), variant, size);
                    applyLook(button, look);
                    sheet->place(row, column++, button);
                }
            }
            ++row;
        }
        // The fields carry on below the three button rows, in rows 4 to 7.
        const QList<std::pair<TarvelTextFieldSize, const char *>> fieldSizes = {
            {TarvelTextFieldSize::xsmall, "xsmall"},
            {TarvelTextFieldSize::small, "small"},
            {TarvelTextFieldSize::medium, "medium"},
            {TarvelTextFieldSize::large, "large"}};
        for (const auto &[size, sizeName] : fieldSizes) {
            sheet->caption(row, 0, QStringLiteral("field %1").arg(QLatin1String(sizeName)));
            // One options object serves the three fields of a row and is changed between them, so
            // the order of the steps below matters.
            TarvelTextFieldOptions options;
            options.size = size;
            options.placeholder = QStringLiteral("Folder name");
            options.label = QStringLiteral("Name");
            options.description = QStringLiteral("Shown in the sidebar");
            options.selectionColor = colors::actionsPrimaryDefault();
            options.selectionTextColor = colors::contentOnAccentStrong();
            auto *empty = new TarvelTextFieldWithFocus(options);
            empty->setFixedWidth(220);
            // Each field spans four columns, starting at 1, 5 and 9, so the three together cover
            // the twelve button columns above.
            sheet->place(row, 1, empty, 4);
            // Added on top of the placeholder, label and description already set. The disabled
            // field keeps these icons.
            options.leftIcon = QStringLiteral("magnifyingglass");
            options.rightIcon = QStringLiteral("xmark.circle.fill");
            options.errorText = QStringLiteral("A folder with this name exists");
            auto *filled = new TarvelTextFieldWithFocus(options);
            filled->setText(QStringLiteral("Moodboards"));
            // The hovered row is set by hand too, so this field shows text, icons, error and hover
            // at once.
            filled->setRowHovered(true);
            filled->setFixedWidth(220);
            sheet->place(row, 5, filled, 4);
            options.isDisabled = true;
            // Takes back the error set for the field before; without this the disabled field would
            // be given it as well.
            options.errorText.reset();
            auto *disabled = new TarvelTextFieldWithFocus(options);
            disabled->setText(QStringLiteral("Read only"));
            disabled->setFixedWidth(220);
            sheet->place(row, 9, disabled, 4);
            ++row;
        }
        return sheet;
    });
}

TEST(ControlSheets, confirmation_modals) {
    renderSheet(QStringLiteral("confirmation-modals"), [] {
        auto *sheet = new Sheet;
        // Between them the three cards show a danger button with a symbol, an asset icon with the
        // confirm variant left at its default, and a lone OK without Cancel.
        ConfirmationModalOptions trash;
        trash.title = QStringLiteral("Empty Trash?");
        trash.message =
            QStringLiteral("The 24 items in the trash will be deleted permanently. This can't be undone.");
        trash.confirmTitle = QStringLiteral("Empty Trash");
        trash.confirmVariant = TarvelButtonVariant::danger;
        trash.iconName = QStringLiteral("trash");
        ConfirmationModalOptions model;
        model.title = QStringLiteral("Model not downloaded");
        model.message = QStringLiteral("You need to download an AI model to use this feature.");
        model.confirmTitle = QStringLiteral("Open Settings");
        model.iconAssetBaseName = QStringLiteral("ai");
        model.iconAssetVariant = ConfirmationModalAssetIconVariant::defaultState;
        ConfirmationModalOptions notice;
        notice.title = QStringLiteral("Import failed");
        notice.message = QStringLiteral("Two files could not be read.");
        notice.confirmTitle = QStringLiteral("OK");
        notice.showsCancel = false;
        notice.confirmVariant = TarvelButtonVariant::secondary;
        notice.iconName = QStringLiteral("exclamationmark.triangle.fill");
        int column = 0;
        for (const ConfirmationModalOptions &options : {trash, model, notice}) {
            // The card over its large shadow, as the modal stack shows it.
            auto *frame = new QWidget;
            auto *modal = new ConfirmationModal(options, frame);
            // The frame is larger than the card by the shadow's reach on every side, as a widget
            // cannot paint past its own edge. A reach of 40 would put the card at (40, 40) in a
            // frame 80 wider and 80 higher.
            const int margin = shadows::reach(colors::largeElevationSpecs());
            // Has to come before size() is read for the frame, so that the frame is measured from
            // the card's final size.
            modal->adjustSize();
            modal->move(margin, margin);
            frame->setFixedSize(modal->size() + QSize(2 * margin, 2 * margin));
            // Draws the shadow from an event filter, so the frame can stay a plain QWidget. It
            // declares no signals or slots and therefore needs no Q_OBJECT macro.
            struct ShadowPainter : QObject {
                QWidget *frame;
                QWidget *card;
                bool eventFilter(QObject *, QEvent *event) override {
                    if (event->type() == QEvent::Paint) {
                        // A widget may be painted on only while it handles a paint event, which is
                        // why this waits for QEvent::Paint. The card is a child of the frame and
                        // is drawn afterwards, on top of the shadow.
                        QPainter painter(frame);
                        shadows::paint(painter, card->geometry(), ConfirmationModal::cornerRadius,
                                       colors::largeElevationSpecs());
                    }
                    // Lets each event go on to the frame; returning true would swallow it.
                    return false;
                }
            };
            auto *shadow = new ShadowPainter;
            // Owned by the frame, so the filter goes when the frame does. Its two pointers must be
            // set before the first paint, which follows only once the sheet is rendered.
            shadow->setParent(frame);
            shadow->frame = frame;
            shadow->card = modal;
            frame->installEventFilter(shadow);
            sheet->place(0, column++, frame);
        }
        return sheet;
    });
}

TEST(ControlSheets, icons) {
    renderSheet(QStringLiteral("icons"), [] {
        auto *sheet = new Sheet;
        // Read from the resources at run time, so an icon added to :/icons turns up on the sheet
        // with no change here.
        const QStringList names = QDir(QStringLiteral(":/icons")).entryList({QStringLiteral("*.svg")});
        struct IconGrid : QWidget {
            QStringList names;
            // Twelve cells of 76 make 912 across. Adding 11 before the division rounds the rows
            // up: 25 names give 36 / 12 = 3 rows, 210 high, while 24 give 35 / 12 = 2.
            QSize sizeHint() const override { return {12 * 76, int((names.size() + 11) / 12) * 70}; }
            void paintEvent(QPaintEvent *) override {
                QPainter painter(this);
                const IconLibrary &icons = IconLibrary::shared();
                painter.setFont(fonts::system(9));
                for (int i = 0; i < names.size(); ++i) {
                    // Drops the four characters of ".svg", which the filter above guarantees each
                    // name ends in.
                    const QString glyph = names[i].chopped(4);
                    // Both divisions are in whole numbers: icon 14 falls in column 2 of row 1, at
                    // (152, 70).
                    const QPointF origin((i % 12) * 76, (i / 12) * 70);
                    const QColor ink = colors::contentStrong().resolve();
                    int x = 4;
                    for (const int side : {14, 16, 18}) {
                        // Taking half the side from 18 centres all three sizes on one line, with
                        // tops at 11, 10 and 9. With a gap of 6 they start at x 4, 24 and 46, and
                        // the last ends at 64, inside the cell's 76.
                        icons.paint(painter, QRectF(origin.x() + x, origin.y() + 18 - side / 2, side, side),
                                    Icon{glyph, std::nullopt}, ink);
                        x += side + 6;
                    }
                    painter.setPen(colors::contentMuted().resolve());
                    // File names have no spaces to break at, so the text may wrap at any
                    // character. The box is 74 wide, which keeps it 2 short of the next cell.
                    painter.drawText(QRectF(origin.x(), origin.y() + 34, 74, 30),
                                     Qt::AlignLeft | Qt::TextWrapAnywhere, glyph);
                }
            }
        };
        auto *grid = new IconGrid;
        // Must be set before sizeHint() is asked for below: with no names the height would come
        // out as 11 / 12 = 0 rows.
        grid->names = names;
        grid->setFixedSize(grid->sizeHint());
        sheet->place(0, 0, grid);
        return sheet;
    });
}

TEST(ControlSheets, surfaces_swatches_glass_and_shadows) {
    renderSheet(QStringLiteral("surfaces"), [] {
        auto *sheet = new Sheet;
        // One paintEvent draws everything from the top down, with `y` carrying the position on:
        // surfaces first, then the tag chips, then the picture and what stands beside it, which
        // move down as the chips take more rows.
        struct Surfaces : QWidget {
            QSize sizeHint() const override { return {900, 420}; }
            void paintEvent(QPaintEvent *) override {
                QPainter painter(this);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setFont(fonts::system(11));
                // The surfaces with their text colours.
                const QList<std::pair<const char *, DynamicColor>> surfaces = {
                    {"surface.page", colors::surfacePage()},
                    {"surface.canvas", colors::surfaceCanvas()},
                    {"surface.muted", colors::surfaceMuted()},
                    {"surface.overlay", colors::surfaceOverlay()}};
                double x = 0;
                for (const auto &[name, color] : surfaces) {
                    const QRectF card(x, 0, 200, 96);
                    // The shadow goes first, so that the card's fill then covers the part of it
                    // lying under the card.
                    shadows::paint(painter, card, 12, colors::smallElevationSpecs());
                    painting::fillRounded(painter, card, 12, color.resolve());
                    painter.setPen(colors::contentStrong().resolve());
                    // Only the left and top edges move in, and the text is drawn from the top
                    // left, so the four lines start 10, 30, 50 and 70 below the card's top.
                    painter.drawText(card.adjusted(12, 10, 0, 0), QString::fromLatin1(name));
                    painter.setPen(colors::contentSubtle().resolve());
                    painter.drawText(card.adjusted(12, 30, 0, 0), QStringLiteral("content.subtle"));
                    painter.setPen(colors::contentMuted().resolve());
                    painter.drawText(card.adjusted(12, 50, 0, 0), QStringLiteral("content.muted"));
                    painter.setPen(colors::contentDisabled().resolve());
                    painter.drawText(card.adjusted(12, 70, 0, 0), QStringLiteral("content.disabled"));
                    // Cards of 200 with gaps of 20 start at 0, 220, 440 and 660; the fourth ends
                    // at 860, within the width of 900.
                    x += 220;
                }
                // Tag chips in every colour name.
                x = 0;
                // The cards end at 96, which leaves 28 for their shadows and some air.
                double y = 124;
                // Walks the table of tag colours itself, so a colour added there gets its chip
                // here.
                for (TagColor tag : tagColorRawValues.cases()) {
                    const QString name = tagColorRawValues.text(tag);
                    // The 30 is the 22 in front of the text, where the dot sits, and 8 behind it.
                    const double width = QFontMetricsF(painter.font()).horizontalAdvance(name) + 30;
                    // Wraps before drawing: a chip 90 wide at x 820 would end at 910, so it starts
                    // a new row 32 lower, made of the chip's 24 and a gap of 8.
                    if (x + width > 900) {
                        x = 0;
                        y += 32;
                    }
                    const QRectF chip(x, y, width, 24);
                    painting::fillRounded(painter, chip, 12, colors::surfaceMuted().resolve());
                    painter.setPen(Qt::NoPen);
                    painter.setBrush(colors::tagColor(tag).resolve());
                    // A dot of radius 4 centred 12 from the left covers 8 to 16, clear of the text
                    // at 22.
                    painter.drawEllipse(QPointF(chip.left() + 12, chip.center().y()), 4, 4);
                    painter.setPen(colors::contentStrong().resolve());
                    painter.drawText(chip.adjusted(22, 0, 0, 0), Qt::AlignVCenter, name);
                    x += width + 8;
                }
                // The accent decorative colours and the glass look over a busy picture.
                y += 48;
                // The gradient runs in the painter's coordinates, not the shape's, so its ends
                // repeat the corners of the rectangle drawn below.
                QLinearGradient picture(0, y, 420, y + 160);
                picture.setColorAt(0, QColor(0xF9, 0x73, 0x16));
                picture.setColorAt(0.5, QColor(0x8B, 0x5C, 0xF6));
                picture.setColorAt(1, QColor(0x06, 0xB6, 0xD4));
                painter.setPen(Qt::NoPen);
                painter.setBrush(picture);
                painter.drawRoundedRect(QRectF(0, y, 420, 160), 12, 12);
                // Lies wholly inside the picture, from 40 to 280 across and 40 to 96 down, so the
                // glass has the gradient behind it everywhere.
                const QRectF glassPanel(40, y + 40, 240, 56);
                painting::glass(painter, glassPanel, 16);
                painter.setPen(colors::contentStrong().resolve());
                painter.drawText(glassPanel, Qt::AlignCenter, QStringLiteral("Glass panel"));
                const QRectF chip(460, y, 200, 28);
                painting::fillRounded(painter, chip, 14, colors::accentSurfaceDecorativeMuted().resolve());
                painter.setPen(QPen(colors::accentBorderDecorativeSubtle().resolve(), 1));
                painter.setBrush(Qt::NoBrush);
                // A pen 1 wide is centred on its path, half to each side. Moving the path in by
                // 0.5 keeps the outline inside the chip, and the radius shrinks with it from 14 to
                // 13.5.
                painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 13.5, 13.5);
                painter.setPen(colors::accentContentDecorativeStrong().resolve());
                painter.drawText(chip, Qt::AlignCenter, QStringLiteral("Accent decorative"));
                const QRectF large(460, y + 60, 200, 90);
                shadows::paint(painter, large, 16, colors::largeElevationSpecs());
                painting::fillRounded(painter, large, 16, colors::surfaceOverlay().resolve());
                painter.setPen(colors::contentSubtle().resolve());
                painter.drawText(large, Qt::AlignCenter, QStringLiteral("large elevation"));
                // The shift is undone by restore(), which also brings back the pen, so the logo's
                // path can be made at the origin as a plain 120 square.
                painter.save();
                painter.translate(700, y + 20);
                painter.setPen(QPen(colors::contentStrong().resolve(), 6, Qt::SolidLine, Qt::RoundCap));
                painter.drawPath(tarvelLogoPath(QRectF(0, 0, 120, 120)));
                painter.restore();
            }
        };
        auto *surfaces = new Surfaces;
        surfaces->setFixedSize(surfaces->sizeHint());
        sheet->place(0, 0, surfaces);
        return sheet;
    });
}

} // namespace
