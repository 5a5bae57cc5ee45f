#pragma once

#include "model/asset.h"

#include <QWidget>

#include <functional>

namespace tarvel {

class KeyboardFocusRing;
class LibraryManager;
class ThumbnailLoader;
class TokenIcon;

// One duplicate of a group: a checkbox, its thumbnail, its name and, below, its size, pixel size and
// import date. A click anywhere on the row, blank space included, flips whether it goes to the trash; so
// do Space and Return once Tab has brought the focus to it.
class DuplicateAssetRow final : public QWidget {
    Q_OBJECT

public:
    DuplicateAssetRow(LibraryManager &manager, ThumbnailLoader &loader, const Asset &asset, bool isSelected,
                      std::function<void()> onToggle, QWidget *parent = nullptr);

    const Uuid &assetID() const { return m_assetID; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);

    // The texts under the name: size, "width × height" and the date it was added.
    static QStringList detailTexts(const Asset &asset);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    const Uuid m_assetID;
    bool m_isSelected = false;
    std::function<void()> m_onToggle;
    TokenIcon *m_checkbox = nullptr;
    KeyboardFocusRing *m_focusRing;
};

} // namespace tarvel
