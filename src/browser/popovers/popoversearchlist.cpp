/*
 * Joins a search field to a scrolled column of row widgets that are reused from one search to the
 * next. Typed text goes through setSearchText() into the model, and rebuildRows() then reads the
 * row count and kinds back, fits the widgets to them, lays them out and resets the highlight.
 * Clicks and Return both end in rowClicked(), which asks the model what the index stands for and
 * emits the matching signal. Marks and checked ids are kept beside the model and looked up by id
 * when a row is configured.
 */
#include "browser/popovers/popoversearchlist.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "design/keyboardfocusring.h"
#include "design/tokencolors.h"
#include "design/tokenicon.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace tarvel {

namespace {

// Distance between the tops of two rows: 28 + 2 = 30, so the row with index 3 starts at y = 90.
constexpr int rowPitch = PopoverRow::rowHeight + PopoverSearchList::itemSpacing;

// The rounded fill behind the magnifier and the field, ringed while the keyboard has brought the focus to
// the field.
class SearchBox final : public QWidget {
public:
    using QWidget::QWidget;

    // The ring follows the field's focus but is painted by this box, so it runs round the
    // magnifier too. Until this is called, paintEvent() draws the fill alone.
    void ringFocusOf(QWidget *field) { m_ring = KeyboardFocusRing::paintedBy(field, this); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
        painter.fillPath(path, colors::actionsSecondaryDefault().resolve());
        if (m_ring)
            m_ring->paint(painter, QRectF(rect()), cornerRadius);
    }

private:
    static constexpr double cornerRadius = 8;
    KeyboardFocusRing *m_ring = nullptr;
};

// Gaps lie only between rows: three rows take 3 × 28 + 2 × 2 = 88. Zero rows must give 0, as the
// formula alone would give -2.
int listHeight(int rows) { return rows > 0 ? rows * PopoverRow::rowHeight + (rows - 1) * PopoverSearchList::itemSpacing : 0; }

} // namespace

PopoverSearchList::PopoverSearchList(const QString &placeholderText, QWidget *parent)
    : QWidget(parent)
    , m_model(!placeholderText.isEmpty())
    , m_placeholderText(placeholderText)
    , m_searchBox(new SearchBox(this))
    , m_field(new QLineEdit(m_searchBox))
    , m_scroll(new QScrollArea(this))
    , m_rowsHost(new QWidget) {
    // The icon and the field are children of the box, so their positions count from the box's
    // corner and not from the list's.
    auto *icon = new TokenIcon(QStringLiteral("magnifyingglass"), 14, colors::contentMuted(), m_searchBox);
    icon->move(10, (searchFieldHeight - 14) / 2);
    m_field->setFrame(false);
    m_field->setPlaceholderText(QStringLiteral("Search"));
    m_field->setFont(fonts::token(QStringLiteral("font-size.xs"), 12));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    // textEdited reports only the user's typing. The setText() call in setSearchText() does not
    // raise it, so the two do not call each other in a loop.
    connect(m_field, &QLineEdit::textEdited, this, &PopoverSearchList::setSearchText);
    m_field->installEventFilter(this);
    static_cast<SearchBox *>(m_searchBox)->ringFocusOf(m_field);

    // The keyboard stays in the field: the list moves a highlight instead of taking the focus.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // layoutRows() sizes the host itself; a resizable widget would be stretched to the viewport by
    // the scroll area.
    m_scroll->setWidgetResizable(false);
    // The host was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_rowsHost);
    m_scroll->viewport()->setAutoFillBackground(false);
    // This has to follow setWidget(), which turns the host's background filling on.
    m_rowsHost->setAutoFillBackground(false);
    // A thin bar over the rows' trailing edge, as overlay scrollers look.
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 6px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 110); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));

    applyColors();
    connect(&Appearance::shared(), &Appearance::changed, this, &PopoverSearchList::applyColors);
    rebuildRows();
}

// The palette holds resolved colours, which do not follow the appearance by themselves, so this
// runs again on each Appearance::changed. The transparent base lets the search box's rounded fill
// show through the field.
void PopoverSearchList::applyColors() {
    QPalette palette = m_field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, colors::contentStrong().resolve());
    palette.setColor(QPalette::PlaceholderText, colors::contentMuted().resolve());
    palette.setColor(QPalette::Highlight, colors::actionsPrimaryDefault().resolve());
    palette.setColor(QPalette::HighlightedText, colors::contentOnAccentStrong().resolve());
    m_field->setPalette(palette);
}

// Replaces the items and their marks together. The checked ids are left alone, so an id that is in
// the new items as well keeps its checkmark.
void PopoverSearchList::setItems(const QList<PopoverListItem> &items) {
    QList<NamedItem> named;
    m_marks.clear();
    for (const PopoverListItem &item : items) {
        named.append({item.id, item.name});
        m_marks.insert(item.id, item.mark);
    }
    m_model.setItems(std::move(named));
    rebuildRows();
}

// Ids need not belong to a current item: they are kept, and take effect when a row for them is
// configured. The number of rows cannot change here, so neither layout nor highlight is touched.
void PopoverSearchList::setCheckedIDs(const QSet<Uuid> &ids) {
    m_checked = ids;
    for (int i = 0; i < m_shownRows; ++i)
        configureRow(*m_rows[i], i);
}

// Serves both typing and calls from code. When the user types, the field already holds the text,
// and setting it again would throw the cursor to the end and drop the undo history.
void PopoverSearchList::setSearchText(const QString &text) {
    if (m_field->text() != text)
        m_field->setText(text);
    m_model.setSearchText(text);
    rebuildRows();
}

QString PopoverSearchList::searchText() const { return m_model.searchText(); }

// Counts eight rows at most, plus one spacing below the last. Ten rows give 8 × 28 + 7 × 2 + 2 =
// 240 here and 300 in fullListHeight(), which leaves two rows' pitch to scroll; up to eight rows
// the two heights are equal.
int PopoverSearchList::visibleListHeight() const {
    const int rows = m_model.rowCount();
    return rows > 0 ? listHeight(std::min(rows, maxVisibleRows)) + itemSpacing : 0;
}

int PopoverSearchList::fullListHeight() const {
    const int rows = m_model.rowCount();
    return rows > 0 ? listHeight(rows) + itemSpacing : 0;
}

// The gap must match the one layoutRows() puts above the scroll area. Without rows the result is
// 28, with one row 28 + 2 + 30 = 60.
int PopoverSearchList::contentHeight() const {
    const int gap = m_model.rowCount() > 0 ? itemSpacing : 0;
    return searchFieldHeight + gap + visibleListHeight();
}

QList<PopoverRow *> PopoverSearchList::rows() const { return m_rows.mid(0, m_shownRows); }

// Each case sets look, mark, text and checkmark, because a reused widget still carries those of
// its former row. `index` must be below the model's row count.
void PopoverSearchList::configureRow(PopoverRow &row, int index) const {
    switch (m_model.rowKind(index)) {
    case NameSearchList::RowKind::placeholder:
        row.setLook(PopoverRow::Look::placeholder);
        row.setMark(PopoverRowMark::none());
        row.setText(m_placeholderText);
        row.setChecked(false);
        return;
    case NameSearchList::RowKind::create:
        row.setLook(PopoverRow::Look::accent);
        row.setMark(PopoverRowMark::icon(QStringLiteral("plus")));
        row.setText(QStringLiteral("Create \"%1\"").arg(m_model.createName()));
        row.setChecked(false);
        return;
    case NameSearchList::RowKind::item: {
        const NamedItem &item = m_model.filteredItems()[index];
        row.setLook(PopoverRow::Look::plain);
        // An id without a stored mark gets a default one, which draws nothing.
        row.setMark(m_marks.value(item.id));
        row.setText(item.name);
        row.setChecked(m_checked.contains(item.id));
        return;
    }
    }
}

void PopoverSearchList::rebuildRows() {
    const int count = m_model.rowCount();
    // The pool only grows; surplus widgets are hidden below and wait for a longer list.
    while (m_rows.size() < count) {
        auto *row = new PopoverRow(m_rowsHost);
        row->setFocusPolicy(Qt::NoFocus);
        // A widget keeps its index for life, so the captured number stays right while the item
        // shown there changes.
        const int index = int(m_rows.size());
        connect(row, &PopoverRow::clicked, this, [this, index] { rowClicked(index); });
        m_rows.append(row);
    }
    for (int i = 0; i < m_rows.size(); ++i) {
        if (i < count)
            configureRow(*m_rows[i], i);
        m_rows[i]->setVisible(i < count);
    }
    // The order matters from here on: layoutRows() reads m_shownRows, the highlight scrolls by the
    // rows' new geometry, and the signal comes last so that a receiver asking for contentHeight()
    // finds everything settled.
    const bool changed = m_shownRows != count;
    m_shownRows = count;
    layoutRows();
    setHighlightedRow(m_model.rowForTypedText());
    if (changed)
        emit contentHeightChanged();
}

// Sees the field's key presses before the field does. Returning true keeps a key from it; other
// keys go on and edit the text as usual.
bool PopoverSearchList::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_field || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    switch (key.key()) {
    case Qt::Key_Down:
        moveHighlight(1);
        return true;
    case Qt::Key_Up:
        moveHighlight(-1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A held Return acts once, or it would tick and untick an item in turn. Repeats are still
        // swallowed, as is Return with no highlight, where rowClicked() gets -1.
        if (!key.isAutoRepeat())
            rowClicked(m_highlightedRow);
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void PopoverSearchList::moveHighlight(int step) {
    // The placeholder row is the only row then, and no choice.
    if (m_model.showsPlaceholder())
        return;
    // With a name typed a row always stands for it: the highlight leaves the rows only with nothing typed.
    const int first = m_model.createName().isEmpty() ? -1 : 0;
    // With three rows and a lower bound of -1, Up from row 0 gives -1 and Down from row 2 stays at
    // 2. With no rows at all, Down gives clamp(0, -1, -1) = -1.
    setHighlightedRow(std::clamp(m_highlightedRow + step, first, m_shownRows - 1));
}

// Goes over the hidden rows too, so that a widget shown again later does not bring an old
// highlight with it. With -1 the scroll position stays as it is.
void PopoverSearchList::setHighlightedRow(int row) {
    m_highlightedRow = row;
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setHighlighted(i == row);
    if (row >= 0)
        m_scroll->ensureWidgetVisible(m_rows[row], 0, 0);
}

void PopoverSearchList::rowClicked(int index) {
    // Return passes -1 here when no row is highlighted.
    if (index < 0 || index >= m_shownRows)
        return;
    switch (m_model.rowKind(index)) {
    case NameSearchList::RowKind::placeholder:
        return;
    case NameSearchList::RowKind::create:
        emit createClicked(m_model.createName());
        return;
    case NameSearchList::RowKind::item:
        emit itemClicked(m_model.filteredItems()[index].id);
        return;
    }
}

// Needs m_shownRows to be up to date. Runs after each rebuild and on each resize.
void PopoverSearchList::layoutRows() {
    const int boxWidth = width() - 2 * listInset;
    m_searchBox->setGeometry(listInset, 0, boxWidth, searchFieldHeight);
    // After the 14-pixel magnifier 10 in from the box's edge, 6 away from it; 10 before the far edge.
    m_field->setGeometry(10 + 14 + 6, 0, std::max(0, boxWidth - 30 - 10), searchFieldHeight);
    const int top = searchFieldHeight + (m_shownRows > 0 ? itemSpacing : 0);
    // The scroll area spans the full width while the rows end listInset before the edge, which
    // leaves the 6-pixel bar its own strip.
    m_scroll->setGeometry(0, top, width(), visibleListHeight());
    const int rowWidth = width() - 2 * listInset;
    m_rowsHost->resize(width(), fullListHeight());
    for (int i = 0; i < m_shownRows; ++i)
        m_rows[i]->setGeometry(listInset, i * rowPitch, rowWidth, PopoverRow::rowHeight);
}

void PopoverSearchList::resizeEvent(QResizeEvent *) { layoutRows(); }

} // namespace tarvel
