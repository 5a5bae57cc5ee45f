/*
 * Fills and paints the panel that describes one asset. The constructor stacks three labels;
 * configure() rewrites their text and then resizes the panel to fit, so a caller that pins it by
 * its bottom edge has to move it again after each call. The labels are transparent, and
 * paintEvent() draws the background they share.
 */
#include "browser/preview/previewinfooverlay.h"

#include "design/design.h"

#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tarvel {

namespace {

constexpr double panelCornerRadius = 10;
constexpr int nameMaximumWidth = 300;

QLabel *makeLabel(const QFont &font, double opacity, QWidget *parent) {
    auto *label = new QLabel(parent);
    label->setFont(font);
    // The opacity becomes an alpha out of 255, cut to a whole number: 0.8 gives 204 and 0.7 gives
    // 178.
    label->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, %1); background: transparent;").arg(int(opacity * 255)));
    return label;
}

} // namespace

PreviewInfoOverlay::PreviewInfoOverlay(QWidget *parent)
    : QWidget(parent)
    , m_nameLabel(makeLabel(fonts::system(14, QFont::DemiBold), 1, this))
    , m_detailsLabel(makeLabel(fonts::system(12, QFont::Normal), 0.8, this))
    , m_countLabel(makeLabel(fonts::system(11, QFont::Medium), 0.7, this)) {
    // The same limit configure() shortens the name to, so the cut text fits its label.
    m_nameLabel->setMaximumWidth(nameMaximumWidth);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 12, 14, 12);
    stack->setSpacing(2);
    for (QLabel *label : {m_nameLabel, m_detailsLabel, m_countLabel})
        stack->addWidget(label, 0, Qt::AlignLeft);
}

QString PreviewInfoOverlay::typeName(FileType type) {
    switch (type) {
    case FileType::image:
        return QStringLiteral("Image");
    case FileType::video:
        return QStringLiteral("MPEG-4 movie");
    case FileType::gif:
        return QStringLiteral("GIF image");
    case FileType::svg:
        return QStringLiteral("SVG image");
    case FileType::pdf:
        return QStringLiteral("PDF document");
    }
    // Only a value outside the cases above gets here; its empty name would leave the middle part
    // of the details line blank.
    return {};
}

void PreviewInfoOverlay::configure(const Asset &asset, int position, int total) {
    // The name is cut in the middle, so that both its start and its extension stay readable.
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(asset.name, Qt::ElideMiddle, nameMaximumWidth));
    m_nameLabel->setToolTip(asset.name);
    const QString size = QStringLiteral("%1 \u00D7 %2").arg(asset.width).arg(asset.height);
    // SI units count in thousands, here with one decimal: 1,500,000 bytes reads as 1.5 MB, in the
    // system locale's notation.
    const QString bytes = QLocale::system().formattedDataSize(asset.fileSize, 1, QLocale::DataSizeSIFormat);
    m_detailsLabel->setText(QStringList{size, typeName(asset.fileType).toUpper(), bytes}.join(QStringLiteral(" \u00B7 ")));
    // The position is shown as given, so the caller counts from 1.
    if (total >= 2) {
        m_countLabel->setText(tr("%1 of %2").arg(position).arg(total));
        m_countLabel->show();
    } else {
        m_countLabel->hide();
    }
    // Done last: a hidden count label takes no room in the layout, so the panel's height depends
    // on the choice above.
    adjustSize();
}

void PreviewInfoOverlay::paintEvent(QPaintEvent *) {
    // A dark panel that reads over any picture, in light and dark alike.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), panelCornerRadius, panelCornerRadius);
    painter.fillPath(panel, QColor(30, 30, 30, 215));
    painter.setPen(QPen(QColor(255, 255, 255, 28), 1));
    painter.drawPath(panel);
}

} // namespace tarvel
