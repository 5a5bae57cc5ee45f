#pragma once

#include "model/asset.h"

#include <QWidget>

class QLabel;

namespace tarvel {

// The standalone preview's information panel: the asset's name, its size, type and file size, and its
// position in the list ("3 of 12", hidden for a list of one), white on a dark rounded panel.
class PreviewInfoOverlay final : public QWidget {
    Q_OBJECT

public:
    explicit PreviewInfoOverlay(QWidget *parent = nullptr);

    void configure(const Asset &asset, int position, int total);

    // What the type reads as, before upper-casing.
    static QString typeName(FileType type);

    QLabel &nameLabel() const { return *m_nameLabel; }
    QLabel &detailsLabel() const { return *m_detailsLabel; }
    QLabel &countLabel() const { return *m_countLabel; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_nameLabel;
    QLabel *m_detailsLabel;
    QLabel *m_countLabel;
};

} // namespace tarvel
