#include "browser/popovers/dropdownpanel.h"

#include "design/shadowstackview.h"
#include "design/tokencolors.h"

#include <QPainter>
#include <QPainterPath>

namespace tarvel {

namespace {

// The rounded body: the overlay surface, redrawn on every appearance change like every other widget.
class DropdownBody final : public QWidget {
public:
    explicit DropdownBody(QWidget *parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("DropdownBody"));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), DropdownPanel::cornerRadius, DropdownPanel::cornerRadius);
        painter.fillPath(path, colors::surfaceOverlay().resolve());
    }
};

} // namespace

DropdownPanel::DropdownPanel(Elevation elevation, QWidget *parent)
    : QWidget(parent)
    , m_shadow(new ShadowStackView(this))
    , m_body(new DropdownBody(this)) {
    setObjectName(QStringLiteral("DropdownPanel"));
    // Presses on the transparent margin stay with the panel instead of reaching what lies below.
    setAttribute(Qt::WA_NoMousePropagation);
    m_shadow->setCornerRadius(cornerRadius);
    m_shadow->setMargin(shadowInset);
    m_shadow->setShadowSpecs(elevation == Elevation::small ? colors::smallElevationSpecs()
                                                            : colors::largeElevationSpecs());
    setBodyHeight(0);
}

void DropdownPanel::setBodyHeight(int height) {
    resize(bodyWidth + 2 * shadowInset, height + 2 * shadowInset);
    // A hidden widget gets its resize event only when shown; the body is laid out at once instead.
    layoutChildren();
}

int DropdownPanel::bodyHeight() const { return height() - 2 * shadowInset; }

QRect DropdownPanel::bodyGeometry() const {
    return geometry().adjusted(shadowInset, shadowInset, -shadowInset, -shadowInset);
}

void DropdownPanel::setBodyGeometry(const QRect &geometry) {
    setGeometry(geometry.adjusted(-shadowInset, -shadowInset, shadowInset, shadowInset));
}

void DropdownPanel::resizeEvent(QResizeEvent *) { layoutChildren(); }

void DropdownPanel::layoutChildren() {
    m_shadow->setGeometry(rect());
    m_body->setGeometry(rect().adjusted(shadowInset, shadowInset, -shadowInset, -shadowInset));
}

} // namespace tarvel
