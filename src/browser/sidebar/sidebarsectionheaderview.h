#pragma once

#include "browser/sidebar/sidebarnode.h"

#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarvel {

class AppIconButton;

// A section title of the sidebar ("Folders") with a small add button that fades in while the pointer is
// over a header whose section can add entries, and shows at once while it has the focus (Tab reaches it
// only in such a section).
class SidebarSectionHeaderView final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarSectionHeaderView(QWidget *parent = nullptr);

    void configure(SidebarSection section, std::function<void()> addAction);

    // The section configured; none before the first configure().
    std::optional<SidebarSection> section() const { return m_section; }
    QString title() const { return m_title; }
    bool canAdd() const { return m_canAdd; }
    AppIconButton *addButton() const { return m_addButton; }
    double addButtonOpacity() const { return m_addButtonOpacity; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fadeAddButton(double to);
    void setAddButtonOpacity(double opacity);

    std::optional<SidebarSection> m_section;
    QString m_title;
    bool m_canAdd = false;
    std::function<void()> m_addAction;
    AppIconButton *m_addButton;
    double m_addButtonOpacity = 0;
    QVariantAnimation m_fade;
};

} // namespace tarvel
