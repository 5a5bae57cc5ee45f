/*
 * Lays out a clickable header above a column of label-and-value rows and refills those rows for
 * each asset handed to configure(). The rows are built once in the constructor and reused, so
 * configure() only changes their text and hides the ones that have no value. Folding acts on the
 * stack that holds the rows, which keeps it independent of which rows are hidden.
 */
#include "browser/inspector/inspectorinfosection.h"

#include "browser/inspector/datetimetext.h"
#include "browser/inspector/inforowview.h"
#include "browser/inspector/sectionchevron.h"
#include "browser/inspector/sourcehosttext.h"
#include "design/appiconbutton.h"
#include "design/fonts.h"
#include "design/tokencolors.h"
#include "design/tokenlabel.h"
#include "model/asset.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tarvel {

InspectorInfoSection::InspectorInfoSection(DesktopServices &desktop, QWidget *parent)
    : QWidget(parent) {
    auto *title = new TokenLabel(tr("Metadata"),
                                 fonts::token(QStringLiteral("font-size.s"), 13, QStringLiteral("font-weight.medium")),
                                 colors::contentStrong());
    m_chevronButton = makeSectionChevron();
    // The chevron takes its own clicks; a click anywhere else on the header toggles through the header.
    connect(m_chevronButton, &AppIconButton::clicked, this, &InspectorInfoSection::toggleExpanded);
    // Created without a parent, like the row stack below; adding both to the outer layout at the
    // end makes this widget own them.
    m_titleContainer = new QWidget;
    auto *header = new QHBoxLayout(m_titleContainer);
    header->setContentsMargins(0, 8, 0, 8);
    header->setSpacing(8);
    header->addWidget(title);
    header->addStretch();
    header->addWidget(m_chevronButton);
    onClick(*m_titleContainer, [this] { toggleExpanded(); });

    m_infoStack = new QWidget;
    auto *rows = new QVBoxLayout(m_infoStack);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    // Rows appear in the order of the calls below. The lambda captures locals by reference, so it
    // must not outlive the constructor.
    const auto addRow = [&](const QString &label) {
        auto *row = new InfoRowView(label, desktop);
        rows->addWidget(row);
        return row;
    };
    m_dimensionsRow = addRow(tr("Dimensions"));
    m_durationRow = addRow(tr("Duration"));
    m_dateAddedRow = addRow(tr("Created"));
    m_dateModifiedRow = addRow(tr("Modified"));
    m_sourceRow = addRow(tr("Source"));

    auto *container = new QVBoxLayout(this);
    container->setContentsMargins(0, 0, 0, 0);
    container->setSpacing(2);
    container->addWidget(m_titleContainer);
    container->addWidget(m_infoStack);
}

void InspectorInfoSection::configure(const Asset &asset) {
    // A width of 1920 and a height of 1080 give "1920 × 1080".
    m_dimensionsRow->configure(QStringLiteral("%1 × %2").arg(asset.width).arg(asset.height));
    if (const std::optional<QString> duration = asset.formattedDuration()) {
        m_durationRow->configure(*duration);
        m_durationRow->show();
    } else {
        // The old text stays in the hidden row; it is replaced before the row is shown again.
        m_durationRow->hide();
    }
    m_dateAddedRow->configure(mediumDateShortTimeText(asset.dateAdded));
    m_dateModifiedRow->configure(mediumDateShortTimeText(asset.dateModified));
    if (const std::optional<QUrl> source = asset.sourceURL.toOptional()) {
        // A web address becomes a link; any other scheme is only named, never opened.
        m_sourceRow->configure(sourceHostText(*source), source);
        m_sourceRow->show();
    } else {
        m_sourceRow->configure(QString());
        m_sourceRow->hide();
    }
}

void InspectorInfoSection::toggleExpanded() {
    m_expanded = !m_expanded;
    showSectionChevronState(*m_chevronButton, m_expanded);
    // Hiding the parent leaves each row's own hidden state alone, so unfolding does not bring back
    // a duration or source row that configure() hid. Likewise, a row shown while folded appears
    // only on unfolding.
    m_infoStack->setVisible(m_expanded);
}

} // namespace tarvel
