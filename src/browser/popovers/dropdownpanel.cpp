#include "browser/popovers/dropdownpanel.h"

#include "design/shadowstackview.h"
#include "design/tokencolors.h"

#include <QEvent>
#include <QKeyEvent>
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
    , m_shadow(new ShadowStackView(parent))
    , m_body(new DropdownBody(this)) {
    setObjectName(QStringLiteral("DropdownPanel"));
    // A press on the body that its content leaves alone stays with the popover.
    setAttribute(Qt::WA_NoMousePropagation);
    m_shadow->hide();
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

DropdownPanel::~DropdownPanel() { delete m_shadow.data(); }

ShadowStackView *DropdownPanel::shadow() const { return m_shadow; }

bool DropdownPanel::event(QEvent *event) {
    if (event->type() == QEvent::ParentChange && m_shadow) {
        m_shadow->setParent(parentWidget());
        followWithShadow();
    } else if (event->type() == QEvent::ZOrderChange) {
        followWithShadow();
    }
    return QWidget::event(event);
}

void DropdownPanel::resizeEvent(QResizeEvent *) {
    layoutChildren();
    followWithShadow();
}

void DropdownPanel::moveEvent(QMoveEvent *) { followWithShadow(); }

void DropdownPanel::showEvent(QShowEvent *) { followWithShadow(); }

void DropdownPanel::hideEvent(QHideEvent *) {
    if (m_shadow)
        m_shadow->hide();
}

void DropdownPanel::keyPressEvent(QKeyEvent *event) { event->accept(); }

bool DropdownPanel::focusNextPrevChild(bool next) {
    return (m_focusChain && m_focusChain(next)) || QWidget::focusNextPrevChild(next);
}

void DropdownPanel::layoutChildren() {
    const QRect body = rect().adjusted(shadowInset, shadowInset, -shadowInset, -shadowInset);
    m_body->setGeometry(body);
    setMask(body);
}

void DropdownPanel::followWithShadow() {
    if (!m_shadow)
        return;
    m_shadow->setGeometry(geometry());
    // A parentless shadow would be a window of its own: it shows only beside a panel in a window.
    const bool shown = isVisible() && parentWidget();
    if (shown) {
        m_shadow->show();
        m_shadow->stackUnder(this);
    } else {
        m_shadow->hide();
    }
}

} // namespace tarvel
