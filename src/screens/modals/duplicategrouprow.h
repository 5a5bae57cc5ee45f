#pragma once

#include "media/duplicategroup.h"

#include <QList>
#include <QWidget>

#include <functional>

namespace tarvel {

class DuplicateAssetRow;
class DuplicateSelection;
class KeyboardFocusRing;
class LibraryManager;
class ThumbnailLoader;
class TokenIcon;

// One group of identical files: a header with the oldest asset (the one kept), what removing the
// copies would save and how many copies there are; a click anywhere on it, or Space or Return once Tab
// has brought the focus to it, asks to expand or collapse the group. Expanded, one DuplicateAssetRow per
// copy follows on a shaded band. The kept asset is never listed as a copy, so it can never be picked for
// the trash.
class DuplicateGroupRow final : public QWidget {
    Q_OBJECT

public:
    DuplicateGroupRow(LibraryManager &manager, ThumbnailLoader &loader, DuplicateGroup group, bool isExpanded,
                      DuplicateSelection &selection, std::function<void()> onToggleExpand,
                      QWidget *parent = nullptr);

    const DuplicateGroup &group() const { return m_group; }
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);
    QWidget *header() const { return m_header; }
    // The rows of the copies; built the first time the group is expanded.
    const QList<DuplicateAssetRow *> &assetRows() const { return m_assetRows; }

    // The group's assets after the first: the copies.
    static QList<Asset> duplicateAssets(const DuplicateGroup &group);
    // "1 duplicate", "2 duplicates".
    static QString duplicateCountText(qsizetype count);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void buildHeader();
    void buildAssetRows();
    void refreshSelection();

    LibraryManager &m_manager;
    ThumbnailLoader &m_loader;
    const DuplicateGroup m_group;
    bool m_isExpanded = false;
    DuplicateSelection &m_selection;
    std::function<void()> m_onToggleExpand;
    QWidget *m_header = nullptr;
    KeyboardFocusRing *m_headerFocusRing = nullptr;
    TokenIcon *m_chevron = nullptr;
    QWidget *m_band = nullptr;
    QList<DuplicateAssetRow *> m_assetRows;
};

} // namespace tarvel
