#pragma once

#include "browser/inspector/inspectorsection.h"

#include <QWidget>

namespace tarvel {

class AppIconButton;
class DesktopServices;
class InfoRowView;

// The inspector's collapsible "Metadata" section: the shown asset's dimensions, duration (videos and
// GIFs), dates added and modified, and the address it came from, shortened to its site, as a link (web
// addresses only; any other address is shown as plain text). Read-only; it changes no library data.
class InspectorInfoSection final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorInfoSection(DesktopServices &desktop, QWidget *parent = nullptr);

    void configure(const Asset &asset) override;

    bool isExpanded() const { return m_expanded; }
    void toggleExpanded();

    InfoRowView &dimensionsRow() const { return *m_dimensionsRow; }
    InfoRowView &durationRow() const { return *m_durationRow; }
    InfoRowView &dateAddedRow() const { return *m_dateAddedRow; }
    InfoRowView &dateModifiedRow() const { return *m_dateModifiedRow; }
    InfoRowView &sourceRow() const { return *m_sourceRow; }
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
    bool m_expanded = true;
};

} // namespace tarvel
