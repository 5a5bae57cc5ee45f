#pragma once

#include <QString>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace tarvel {

class TarvelButton;
class TarvelIconButton;
class TokenLabel;

// The frame the modal screens share: a header row with the title and the round close button, and the
// row of Cancel and the primary button at the bottom edge. Each screen connects the buttons itself.

struct SheetHeader {
    QHBoxLayout *layout = nullptr;
    TokenLabel *title = nullptr;
    TarvelIconButton *closeButton = nullptr;
};

// The title (medium weight, `titleSize` pixels), a flexible space and the close button.
SheetHeader makeSheetHeader(QWidget *parent, const QString &title, int titleSize);

struct SheetTopSection {
    QWidget *section = nullptr;
    QVBoxLayout *layout = nullptr;
    SheetHeader header;
};

// The top section of a sheet, padded 24 on every side with its parts 20 apart, holding its header; the
// screen adds its own parts below.
SheetTopSection makeSheetTopSection(QWidget *parent, const QString &title, int titleSize);

struct SheetButtonRow {
    QWidget *row = nullptr;
    TarvelButton *cancelButton = nullptr;
    TarvelButton *primaryButton = nullptr;
};

// Cancel (ghost) and the primary button at the trailing edge, padded 24 at the sides and 20 above and
// below.
SheetButtonRow makeSheetButtonRow(QWidget *parent, const QString &primaryTitle);

} // namespace tarvel
