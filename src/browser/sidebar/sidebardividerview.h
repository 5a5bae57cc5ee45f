#pragma once

#include <QWidget>

namespace tarvel {

// The thin line between the fixed collections and the folders.
class SidebarDividerView final : public QWidget {
    Q_OBJECT

public:
    explicit SidebarDividerView(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tarvel
