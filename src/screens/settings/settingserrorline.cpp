/*
 * Shows a message between a red cross and a dismiss button, on a red fill at a tenth of full
 * opacity. The creator hands over the dismiss callback at construction and supplies the text
 * afterwards through setMessage(); until then the message is empty. A click on the button only
 * runs the callback: the line neither hides nor deletes itself, so taking it away is the
 * callback's job.
 */
#include "screens/settings/settingserrorline.h"

#include "design/appearance.h"
#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/systemcolors.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>
#include <QPainter>

namespace tarvel {

namespace {

// Built from a function of the look instead of one fixed colour, so the cross can match light or
// dark.
DynamicColor red() {
    return DynamicColor([](const Look &look) { return systemcolors::red(look.isDark); });
}

} // namespace

SettingsErrorLine::SettingsErrorLine(std::function<void()> dismiss, QWidget *parent)
    : QWidget(parent)
    , m_message(new TokenLabel(QString(), fonts::system(11), colors::contentSubtle(), this))
    , m_dismiss(new AppIconButton(QStringLiteral("xmark"), QString(), AppIconButtonVariant::ghost,
                                  AppIconButtonSize::xsmall, this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_message->setWordWrap(true);
    m_dismiss->setToolTip(tr("Dismiss"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);
    layout->addWidget(new TokenIcon(QStringLiteral("xmark.circle.fill"), 14, red(), this));
    // The stretch factor gives the message all the spare width, which keeps the button at the
    // right edge.
    layout->addWidget(m_message, 1);
    layout->addWidget(m_dismiss);
    // The connection owns the moved callback. It must hold a callable, as calling an empty
    // std::function throws.
    connect(m_dismiss, &AppIconButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
}

void SettingsErrorLine::setMessage(const QString &message) {
    m_message->setText(message);
}

QString SettingsErrorLine::message() const {
    return m_message->text();
}

void SettingsErrorLine::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor fill = systemcolors::red(Appearance::shared().isDark());
    fill.setAlphaF(0.1f);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
}

} // namespace tarvel
