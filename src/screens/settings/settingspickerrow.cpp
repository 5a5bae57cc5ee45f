// The title-and-pop-up row of the settings cards.

#include "screens/settings/settingspickerrow.h"

#include "design/design.h"
#include "design/iconlibrary.h"
#include "design/paintedbutton.h"
#include "screens/settings/settingsrowtitle.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

// The closed pop-up: the current choice and the chevron on a rounded fill, 28 high.
class PickerControl final : public PaintedButton {
public:
    static constexpr int height = 28;
    static constexpr int horizontalPadding = 10;
    static constexpr int spacing = 6;
    static constexpr int chevronSize = 9;

    explicit PickerControl(QWidget *parent)
        : PaintedButton(ClickOn::press, HoverRule::followsPointer, parent) {
        setFixedHeight(height);
        setCursor(Qt::PointingHandCursor);
    }

    // The width hint depends on the text, so updateGeometry() makes the row's layout ask for it
    // again. update() is still needed for a new text that leaves the size unchanged.
    void setText(const QString &text) {
        m_text = text;
        setAccessibleName(text);
        updateGeometry();
        update();
    }

    // Measures with the widget's own font, the one paintEvent() draws with. A text 50 wide gives 2
    // * 10 + 50 + 6 + 9 = 85.
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {2 * horizontalPadding + metrics.horizontalAdvance(m_text) + spacing + chevronSize, height};
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, (isHovered() ? colors::actionsSecondaryHover() : colors::actionsSecondaryDefault())
                                    .resolve());
        painter.setFont(font());
        painter.setPen(colors::contentStrong().resolve());
        // Takes off the same parts that sizeHint() adds: at a width of 85 the text gets 85 - 20 -
        // 6 - 9 = 50. A change to one sum needs the same change in the other.
        const QRect textBox(horizontalPadding, 0, width() - 2 * horizontalPadding - spacing - chevronSize, height);
        painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, m_text);
        // The chevron's room is reserved even when the library has no such icon, so the text
        // doesn't move. At a width of 85 it sits at x 66, y 9.5.
        if (const std::optional<Icon> chevron = IconLibrary::shared().templateIcon(QStringLiteral("chevron.up.chevron.down")))
            IconLibrary::shared().paint(painter,
                                        QRectF(width() - horizontalPadding - chevronSize, (height - chevronSize) / 2.0,
                                               chevronSize, chevronSize),
                                        *chevron, colors::contentSubtle().resolve());
    }

private:
    QString m_text;
};

} // namespace

SettingsPickerRow::SettingsPickerRow(const QString &title, const QStringList &optionTitles, QWidget *parent)
    : QWidget(parent)
    , m_title(title) {
    QHBoxLayout *layout = makeSettingsRowLayout(title, this);
    auto *control = new PickerControl(this);
    // The font must be set on the control itself, since both its size hint and its painting read
    // font().
    control->setFont(fonts::system(12));
    m_control = control;
    layout->addWidget(control);

    m_menu = new QMenu(this);
    // Each action captures its own index, so two options with equal titles still report different
    // positions. Choosing one doesn't change the closed control's text; that takes a call to
    // setCurrentText().
    for (int index = 0; index < optionTitles.size(); ++index)
        connect(m_menu->addAction(optionTitles[index]), &QAction::triggered, this, [this, index] { emit chosen(index); });
    // popup() expects global coordinates and returns at once. The menu opens 2 below the control's
    // bottom left corner, at y 30 for the height of 28.
    connect(control, &PaintedButton::clicked, this,
            [this] { m_menu->popup(m_control->mapToGlobal(QPoint(0, m_control->height() + 2))); });
}

void SettingsPickerRow::setCurrentText(const QString &text) {
    m_currentText = text;
    // The cast holds because the constructor stores nothing but a PickerControl in m_control,
    // whose declared type is the base class as PickerControl is local to this file.
    static_cast<PickerControl *>(m_control)->setText(text);
}

} // namespace tarvel
