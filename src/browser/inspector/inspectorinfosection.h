#pragma once

#include "browser/inspector/inspectorsection.h"
#include "design/tokenlabel.h"

#include <QWidget>

#include <optional>

namespace tarvel {

class AppIconButton;
class DesktopServices;
class InfoRowView;

// The inspector's collapsible "Metadata" section: the shown asset's dimensions, duration (videos and
// GIFs), dates added and modified, and the address it came from, shortened to its site, as a link (web
// addresses only; any other address is shown as plain text), and why its thumbnails were not drawn when
// they were not (the grid then shows the generic picture). Read-only; it changes no library data.
class InspectorInfoSection final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorInfoSection(DesktopServices &desktop, QWidget *parent = nullptr);

    void configure(const Asset &asset) override;
    // Why the shown asset's thumbnails were not drawn (LibraryManager::undrawnThumbnails), or none.
    void showUndrawnThumbnails(const std::optional<QString> &notDrawn);

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

    InfoRowView &dimensionsRow() const { return *m_dimensionsRow; }
    InfoRowView &durationRow() const { return *m_durationRow; }
    InfoRowView &dateAddedRow() const { return *m_dateAddedRow; }
    InfoRowView &dateModifiedRow() const { return *m_dateModifiedRow; }
    InfoRowView &sourceRow() const { return *m_sourceRow; }
    TokenLabel &undrawnThumbnailsNote() const { return *m_undrawnThumbnailsNote; }
    AppIconButton &chevronButton() const { return *m_chevronButton; }
    QWidget &titleContainer() const { return *m_titleContainer; }
    QWidget &infoStack() const { return *m_infoStack; }

private:
    AppIconButton *m_chevronButton;
    QWidget *m_titleContainer;
    QWidget *m_infoStack;
    InfoRowView *m_dimensionsRow;
    InfoRowView *m_durationRow;
    InfoRowView *m_dateAddedRow;
    InfoRowView *m_dateModifiedRow;
    InfoRowView *m_sourceRow;
    TokenLabel *m_undrawnThumbnailsNote;
    bool m_expanded = true;
};

} // namespace tarvel
