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
        if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            return true; // taken, so that the release comes here too
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            auto *area = static_cast<QWidget *>(watched);
            if (area->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
                m_onClick();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_onClick;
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
