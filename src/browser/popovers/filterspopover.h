#pragma once

#include "browser/popovers/popoverframe.h"
#include "model/aistatusfilter.h"
#include "model/daterangefilter.h"
#include "model/filetype.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

namespace tarvel {

class PopoverRow;
struct SearchFilter;

// The dropdown of the toolbar's filters button: file types (any combination; none chosen means every
// type), when assets were added (one range, "Any" by default) and the analysis status (processed or
// pending, or neither), then "Clear Filter". Every click is reported through filterChanged() at once
// while the popover stays open.
//
// How the toolbar uses it:
//   connect(&filters, &FiltersPopover::filterChanged, ..., [&] { filters.applyTo(filter); ... });
//   on click: filters.setFilter(filter); filters.present(button);   (a click on the button closes it)
class FiltersPopover final : public QObject {
    Q_OBJECT

public:
    static constexpr int bodyHeight = 431;

    explicit FiltersPopover(QObject *parent = nullptr);

    // Takes the file types, date range and analysis status of `filter` (shown at the next present()).
    void setFilter(const SearchFilter &filter);
    // Writes the popover's file types, date range and analysis status into `filter`.
    void applyTo(SearchFilter &filter) const;

    void present(QWidget *anchor);
    void dismiss();
    bool isShown() const { return m_frame.isShown(); }

    const QSet<QString> &selectedFileTypes() const { return m_fileTypes; }
    DateRangeFilter selectedDateRange() const { return m_dateRange; }
    AIStatusFilter selectedAIStatus() const { return m_aiStatus; }

    // What the rows do.
    void toggleFileType(FileType type);
    void selectDateRange(DateRangeFilter range);
    void selectAIStatus(AIStatusFilter status);
    void clearFilters();

    // The views, for tests and for looking at: five type rows, five date rows, two analysis rows.
    PopoverFrame &frame() { return m_frame; }
    const QList<PopoverRow *> &typeRows() const { return m_typeRows; }
    const QList<PopoverRow *> &dateRows() const { return m_dateRows; }
    const QList<PopoverRow *> &aiStatusRows() const { return m_aiStatusRows; }
    PopoverRow &clearFilterRow() const { return *m_clearRow; }

signals:
    void filterChanged();
    void closed();

private:
    void buildBody();
    void updateSelectionState();
    void changed();

    PopoverFrame m_frame;
    QSet<QString> m_fileTypes; // stored file-type texts such as "image"
    DateRangeFilter m_dateRange = DateRangeFilter::any;
    AIStatusFilter m_aiStatus = AIStatusFilter::any;

    QList<PopoverRow *> m_typeRows;
    QList<PopoverRow *> m_dateRows;
    QList<PopoverRow *> m_aiStatusRows;
    PopoverRow *m_clearRow = nullptr;
};

} // namespace tarvel
