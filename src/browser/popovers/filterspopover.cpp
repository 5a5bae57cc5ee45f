/*
 * Keeps a set of file types, one date range and one analysis status as the state of a dropdown
 * whose rows are generated from three constant tables. A click changes the state and ends in
 * changed, which refreshes the check marks and then emits filterChanged; the listener fetches the
 * values with applyTo. setFilter changes the state silently, and present brings the rows up to
 * date before the panel opens.
 */
#include "browser/popovers/filterspopover.h"

#include "browser/popovers/popoverrow.h"
#include "model/searchfilter.h"

#include <QVBoxLayout>

#include <array>

namespace tarvel {

namespace {

struct TypeRow {
    FileType type;
    const char *label;
    const char *icon;
};

// The order of each table is the order of its rows on screen, and updateSelectionState pairs rows
// with entries by index.
constexpr std::array<TypeRow, 5> typeRowTable{{
    {FileType::image, "Image", "image"},
    {FileType::video, "Video", "video"},
    {FileType::gif, "GIF", "gif"},
    {FileType::svg, "SVG", "svg"},
    {FileType::pdf, "PDF", "pdf"},
}};

constexpr std::array<DateRangeFilter, 5> dateRowTable{DateRangeFilter::any, DateRangeFilter::last7Days,
                                                      DateRangeFilter::last30Days, DateRangeFilter::last90Days,
                                                      DateRangeFilter::thisYear};

constexpr std::array<AIStatusFilter, 2> aiStatusRowTable{AIStatusFilter::processed, AIStatusFilter::pending};

QString dateIcon(DateRangeFilter range) {
    return range == DateRangeFilter::any || range == DateRangeFilter::thisYear ? QStringLiteral("calendar")
                                                                                : QStringLiteral("clock");
}

QString aiStatusIcon(AIStatusFilter status) {
    return status == AIStatusFilter::processed ? QStringLiteral("sparkles") : QStringLiteral("clock");
}

// The selection holds these stored texts rather than the row labels, so a label can change without
// affecting a filter.
QString fileTypeText(FileType type) { return fileTypeRawValues.text(type); }

} // namespace

FiltersPopover::FiltersPopover(QObject *parent)
    : QObject(parent)
    , m_frame(DropdownPanel::Elevation::large, DropdownTopCorrection::never) {
    // The rows must exist before updateSelectionState runs, since it indexes the three row lists
    // without checking their length.
    buildBody();
    m_frame.setBodyHeight(bodyHeight);
    connect(&m_frame, &PopoverFrame::dismissed, this, &FiltersPopover::closed);
    updateSelectionState();
}

void FiltersPopover::buildBody() {
    QWidget &body = m_frame.body();
    auto *layout = new QVBoxLayout(&body);
    // The rows, dividers and gaps take 427 pixels after the top inset: 4 remain below the last row.
    layout->setContentsMargins(6, 6, 6, 4);
    layout->setSpacing(2);
    // Appends each row to its group as it is created, which keeps the group's indices equal to
    // those of the table being looped over.
    const auto addRow = [&](const QString &label, const QString &icon, QList<PopoverRow *> &group, auto action) {
        auto *row = new PopoverRow(label, PopoverRowMark::icon(icon), &body);
        connect(row, &PopoverRow::clicked, this, action);
        group.append(row);
        layout->addWidget(row);
    };

    for (const TypeRow &entry : typeRowTable) {
        // Copied out of the entry so that the click handler holds the value itself.
        const FileType type = entry.type;
        addRow(QString::fromLatin1(entry.label), QString::fromLatin1(entry.icon), m_typeRows,
               [this, type] { toggleFileType(type); });
    }
    layout->addWidget(new PopoverDivider(9, &body));
    for (const DateRangeFilter range : dateRowTable) {
        addRow(dateRangeFilterTitles.text(range), dateIcon(range), m_dateRows,
               [this, range] { selectDateRange(range); });
    }
    layout->addWidget(new PopoverDivider(9, &body));
    for (const AIStatusFilter status : aiStatusRowTable) {
        addRow(aiStatusFilterTitles.text(status), aiStatusIcon(status), m_aiStatusRows,
               [this, status] { selectAIStatus(status); });
    }
    layout->addWidget(new PopoverDivider(9, &body));
    m_clearRow = makeClearFilterRow(&body);
    connect(m_clearRow, &PopoverRow::clicked, this, &FiltersPopover::clearFilters);
    layout->addWidget(m_clearRow);
    layout->addStretch(1);
}

void FiltersPopover::setFilter(const SearchFilter &filter) {
    m_fileTypes = filter.selectedFileTypes;
    m_dateRange = filter.dateRange;
    m_aiStatus = filter.aiStatus;
}

void FiltersPopover::applyTo(SearchFilter &filter) const {
    filter.selectedFileTypes = m_fileTypes;
    filter.dateRange = m_dateRange;
    filter.aiStatus = m_aiStatus;
}

void FiltersPopover::present(QWidget *anchor) {
    // setFilter leaves the rows alone, so without this call the panel would open with the marks of
    // the previous state.
    updateSelectionState();
    m_frame.present(anchor, DropdownEdge::bottom);
}

void FiltersPopover::dismiss() { m_frame.dismiss(); }

void FiltersPopover::toggleFileType(FileType type) {
    const QString text = fileTypeText(type);
    // QSet::remove answers false when the text was not in the set, so one lookup decides the
    // toggle: with "image" chosen, a click removes it, and the next click finds nothing to remove
    // and inserts it.
    if (!m_fileTypes.remove(text))
        m_fileTypes.insert(text);
    changed();
}

// Works as a radio group: a click on the chosen range keeps it, and the way back is the row for
// any. The change is reported even when the range stays the same.
void FiltersPopover::selectDateRange(DateRangeFilter range) {
    m_dateRange = range;
    changed();
}

void FiltersPopover::selectAIStatus(AIStatusFilter status) {
    // There is no row for any, so a second click on the chosen status returns to it: pending,
    // clicked again, becomes any and leaves both rows unchecked.
    m_aiStatus = m_aiStatus == status ? AIStatusFilter::any : status;
    changed();
}

// Resets all three parts before the single call to changed, so listeners get one report and see no
// half-cleared filter.
void FiltersPopover::clearFilters() {
    m_fileTypes.clear();
    m_dateRange = DateRangeFilter::any;
    m_aiStatus = AIStatusFilter::any;
    changed();
}

void FiltersPopover::changed() {
    // The marks are refreshed before the signal, so a listener that looks at the rows finds them
    // in step with the state.
    updateSelectionState();
    emit filterChanged();
}

void FiltersPopover::updateSelectionState() {
    for (size_t i = 0; i < typeRowTable.size(); ++i)
        m_typeRows[qsizetype(i)]->setChecked(m_fileTypes.contains(fileTypeText(typeRowTable[i].type)));
    for (size_t i = 0; i < dateRowTable.size(); ++i)
        m_dateRows[qsizetype(i)]->setChecked(m_dateRange == dateRowTable[i]);
    for (size_t i = 0; i < aiStatusRowTable.size(); ++i)
        m_aiStatusRows[qsizetype(i)]->setChecked(m_aiStatus == aiStatusRowTable[i]);
}

} // namespace tarvel
