// The titled card that every settings tab is a column of.

#include "screens/settings/settingscard.h"

#include "design/design.h"
#include "design/tokenlabel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tarvel {

namespace {
// Insets the title block and the content by the same amount, so their left edges line up.
constexpr int sideInset = 16;
constexpr int headerToContent = 12;
constexpr int titleToDescription = 2;
constexpr int headerBelowDescription = 2;
} // namespace

SettingsCard::SettingsCard(const QString &title, const QString &description, int topPadding, int bottomPadding,
                           QWidget *parent)
    : QWidget(parent) {
    // The vertical Maximum policy makes the size hint the upper limit, so spare height in a column
    // of cards isn't used to stretch a short card.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(sideInset, topPadding, sideInset, bottomPadding);
    layout->setSpacing(headerToContent);

    auto *titleBlock = new QVBoxLayout;
    titleBlock->setSpacing(titleToDescription);
    m_title = new TokenLabel(title, fonts::system(14, QFont::Medium), colors::contentStrong(), this);
    titleBlock->addWidget(m_title);
    const bool described = !description.isEmpty();
    // m_description stays null for an empty description, and that null is what description() and
    // setHeaderActions() later test.
    if (described) {
        m_description = new TokenLabel(description, fonts::system(12), colors::contentSubtle(), this);
        titleBlock->addWidget(m_description);
    }
    m_header = new QHBoxLayout;
    // This margin adds to the layout's spacing: the content starts 2 + 12 = 14 below a
    // description, but 12 below a lone title.
    m_header->setContentsMargins(0, 0, 0, described ? headerBelowDescription : 0);
    // With a description the actions line up with the title, else they centre on it.
    m_header->addLayout(titleBlock);
    m_header->setAlignment(titleBlock, described ? Qt::AlignTop : Qt::AlignVCenter);
    // The stretch comes before any actions, so whatever setHeaderActions() appends is pushed to
    // the right edge.
    m_header->addStretch();
    layout->addLayout(m_header);

    m_content = new QVBoxLayout;
    m_content->setSpacing(12);
    layout->addLayout(m_content);
}

QString SettingsCard::title() const { return m_title->text(); }

QString SettingsCard::description() const { return m_description ? m_description->text() : QString(); }

// The card becomes the parent and so owns the widget. A further call adds its widget to the right
// of the earlier one and replaces nothing.
void SettingsCard::setHeaderActions(QWidget *actions) {
    actions->setParent(this);
    m_header->addWidget(actions, 0, m_description ? Qt::AlignTop : Qt::AlignVCenter);
}

void SettingsCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, colors::actionsSecondaryDefault().withAlphaScaled(0.5).resolve());
}

} // namespace tarvel
