#include "browser/inspector/flowlayoutview.h"

#include <QResizeEvent>

#include <algorithm>

namespace tarvel {

namespace {

struct RowEntry {
    QWidget *view;
    QSize size;
};

// Gone from the row at once, deleted once the event that led here is over: a chip is often taken away by
// a click on its own remove button, whose handler must not find its widget deleted under it.
void discard(QWidget *view) {
    view->hide();
    view->setParent(nullptr);
    view->deleteLater();
}

} // namespace

FlowLayoutView::FlowLayoutView(QWidget *parent)
    : QWidget(parent) {
    setFixedHeight(minimumContentHeight);
}

void FlowLayoutView::addArrangedSubview(QWidget *view) {
    view->setParent(this);
    view->show();
    m_arranged.append(view);
}

void FlowLayoutView::removeArrangedSubview(QWidget *view) {
    if (m_arranged.removeAll(view) > 0)
        discard(view);
}

void FlowLayoutView::removeAllArrangedSubviews() {
    const QList<QPointer<QWidget>> views = std::exchange(m_arranged, {});
    for (const QPointer<QWidget> &view : views) {
        if (view)
            discard(view);
    }
    setFixedHeight(minimumContentHeight);
}

QList<QWidget *> FlowLayoutView::arrangedSubviews() const {
    QList<QWidget *> views;
    for (const QPointer<QWidget> &view : m_arranged) {
        if (view)
            views.append(view);
    }
    return views;
}

void FlowLayoutView::layoutArrangedSubviews() {
    const int available = width() > 0 ? width() : widthBeforeLayout;
    QList<QList<RowEntry>> rows(1);
    int x = 0;
    for (QWidget *view : arrangedSubviews()) {
        // The size the view asks for, within its own limits (a fixed-size view gives its fixed size), and no
        // wider than the row where the view can shrink: a chip named at length ends its name in an
        // ellipsis instead of running past the edge.
        QSize size = view->sizeHint().boundedTo(QSize(available, QWIDGETSIZE_MAX));
        size = size.expandedTo(view->minimumSizeHint()).expandedTo(view->minimumSize()).boundedTo(view->maximumSize());
        if (x > 0 && x + size.width() > available) {
            rows.append(QList<RowEntry>());
            x = 0;
        }
        rows.last().append({view, size});
        x += size.width() + m_spacing;
    }

    int y = 0;
    for (const QList<RowEntry> &row : rows) {
        if (row.isEmpty())
            continue;
        int rowWidth = m_spacing * (int(row.size()) - 1);
        int rowHeight = 0;
        for (const RowEntry &entry : row) {
            rowWidth += entry.size.width();
            rowHeight = std::max(rowHeight, entry.size.height());
        }
        int left = m_centered ? (available - rowWidth) / 2 : 0;
        for (const RowEntry &entry : row) {
            entry.view->setGeometry(QRect(QPoint(left, y), entry.size));
            left += entry.size.width() + m_spacing;
        }
        y += rowHeight + m_spacing;
    }
    setFixedHeight(std::max(y - m_spacing, int(minimumContentHeight)));
}

void FlowLayoutView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        layoutArrangedSubviews();
}

} // namespace tarvel
