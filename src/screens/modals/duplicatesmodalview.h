#pragma once

#include "media/duplicategroup.h"
#include "platform/taskhandle.h"

#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace tarvel {

class Clock;
class DuplicateGroupRow;
class DuplicateSelection;
class LibraryManager;
class PlainTextButton;
class TarvelButton;
class TarvelIconButton;
class ThumbnailLoader;
class TokenFill;
class TokenLabel;

// The duplicate finder: when shown it asks the library manager for the groups of byte-identical files
// (hashing the files that have no digest yet, with the progress on screen), then lists them, largest
// saving first, the first group expanded. The oldest asset of a group is kept and never offered; the
// user picks copies (or "Select All") and "Move to Trash" puts them in the library's trash and closes.
// Nothing is deleted for good, no file is touched by the screen itself.
//
// The close button, Cancel and Esc close it at any time; a scan still running then finishes in the
// library manager (its digests are kept) and its result goes nowhere. Esc counts only while the card
// `modalIdentifier` is the key card of the window's modal stack.
//
// A main-thread widget, 680 by 500. Rows are built as they scroll into view, so thousands of groups
// open at once.
class DuplicatesModalView final : public QWidget {
    Q_OBJECT

public:
    enum class State { scanning, nothingFound, results };

    DuplicatesModalView(LibraryManager &manager, ThumbnailLoader &loader, Clock &clock,
                        std::function<void()> onDismiss, QString modalIdentifier, QWidget *parent = nullptr);
    ~DuplicatesModalView() override;

    State state() const;
    double progressValue() const { return m_progressValue; }
    QString progressStatus() const;
    const QList<DuplicateGroup> &duplicateGroups() const { return m_duplicateGroups; }
    const QSet<QString> &expandedGroups() const { return m_expandedGroups; }
    DuplicateSelection &selection() const { return *m_selection; }
    // The group rows built so far, in list order.
    const QList<DuplicateGroupRow *> &groupRows() const { return m_groupRows; }
    qint64 totalPotentialSavings() const;

    QString summaryText() const;
    QString selectionText() const;
    QString savingsText() const;
    PlainTextButton *selectAllButton() const { return m_selectAllButton; }
    PlainTextButton *deselectAllButton() const { return m_deselectAllButton; }
    TarvelButton *moveToTrashButton() const { return m_moveToTrashButton; }
    TarvelButton *cancelButton() const { return m_cancelButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }
    QScrollArea *list() const { return m_list; }

    void selectAllDuplicates();
    void toggleGroupExpansion(const QString &groupID);
    void moveSelectedToTrash();
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildScanningPage();
    QWidget *buildNothingFoundPage();
    QWidget *buildResultsPage();
    QWidget *buildFooter();
    QCoro::Task<void> scanForDuplicates(CancellationToken token);
    void showGroups(QList<DuplicateGroup> groups);
    // Builds the next rows when the list nears its end (or is not yet full).
    void buildMoreRows();
    // Rows are built after the footer, and a group's copies when it first opens: Tab visits them in the
    // order they read, after the list and before the footer.
    void orderRowsForTab();
    void updateSelectionTexts();

    LibraryManager &m_manager;
    ThumbnailLoader &m_loader;
    Clock &m_clock;
    std::function<void()> m_onDismiss;
    const QString m_modalIdentifier;
    TaskHandle<void> m_scan;

    bool m_isLoading = true;
    double m_progressValue = 0;
    QList<DuplicateGroup> m_duplicateGroups;
    DuplicateSelection *m_selection = nullptr;
    QSet<QString> m_expandedGroups;
    QList<DuplicateGroupRow *> m_groupRows;

    TokenFill *m_headerDivider = nullptr;
    QStackedWidget *m_body = nullptr;
    QProgressBar *m_progressBar = nullptr;
    TokenLabel *m_progressStatus = nullptr;
    TokenFill *m_summaryBar = nullptr;
    TokenLabel *m_summary = nullptr;
    PlainTextButton *m_deselectAllButton = nullptr;
    PlainTextButton *m_selectAllButton = nullptr;
    QScrollArea *m_list = nullptr;
    QVBoxLayout *m_rows = nullptr;
    TokenFill *m_footerDivider = nullptr;
    QWidget *m_footer = nullptr;
    TokenLabel *m_selectionCount = nullptr;
    TokenLabel *m_savings = nullptr;
    TarvelButton *m_cancelButton = nullptr;
    TarvelButton *m_moveToTrashButton = nullptr;
    TarvelIconButton *m_closeButton = nullptr;
};

} // namespace tarvel
