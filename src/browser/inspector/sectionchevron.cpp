#include "browser/inspector/sectionchevron.h"

#include "design/appiconbutton.h"

#include <QMouseEvent>

namespace tarvel {

namespace {

class ClickFilter final : public QObject {
public:
    ClickFilter(QWidget &area, std::function<void()> onClick)
        : QObject(&area)
        , m_onClick(std::move(onClick)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            m_pressed = true;
            return true; // taken, so that the release comes here too
        }
        // A release whose press a child took (a button inside the area) reaches here too when the child
        // lets it pass; only a click that began on the area itself counts.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && std::exchange(m_pressed, false)) {
            auto *area = static_cast<QWidget *>(watched);
            if (area->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                m_onClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
    bool m_pressed = false;
};

} // namespace

AppIconButton *makeSectionChevron() {
    auto *chevron = new AppIconButton(QString(), QStringLiteral("arrowup"), AppIconButtonVariant::ghost,
                                      AppIconButtonSize::small);
    showSectionChevronState(*chevron, true);
    return chevron;
}

void showSectionChevronState(AppIconButton &chevron, bool expanded) {
    chevron.setPdfIconName(expanded ? QStringLiteral("arrowup") : QStringLiteral("arrowdown"));
    chevron.setToolTip(expanded ? QObject::tr("Collapse") : QObject::tr("Expand"));
}

void onClick(QWidget &area, std::function<void()> onClick) {
    area.installEventFilter(new ClickFilter(area, std::move(onClick)));
}

} // namespace tarvel
