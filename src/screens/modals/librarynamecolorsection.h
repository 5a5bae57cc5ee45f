#pragma once

#include "model/librarycolor.h"

#include <QList>
#include <QWidget>

namespace tarvel {

class ChoiceGroupFocus;
class LibraryColorSwatch;
class TarvelTextFieldWithFocus;

// What the create and edit library sheets share: the label "Name" over the name field, whose trailing
// end carries a badge in the chosen colour with the library icon, and below it the row of colour
// swatches. Yellow is not offered (a library that is yellow keeps it until another colour is picked).
// A click on a swatch picks its colour at once; the badge follows. From the keyboard the row is one Tab
// stop, entered at the chosen colour; the arrows move along it, and Space or Return picks.
//
// A main-thread widget.
class LibraryNameColorSection final : public QWidget {
    Q_OBJECT

public:
    static constexpr double defaultSwatchDiameter = 25.07;

    LibraryNameColorSection(const QString &name, LibraryColor color, double swatchDiameter = defaultSwatchDiameter,
                            QWidget *parent = nullptr);

    QString name() const;
    // The name without the white space and line breaks around it.
    QString trimmedName() const { return name().trimmed(); }
    LibraryColor selectedColor() const { return m_selectedColor; }
    void selectColor(LibraryColor color);
    TarvelTextFieldWithFocus *field() const { return m_field; }
    const QList<LibraryColorSwatch *> &swatches() const { return m_swatches; }
    QWidget *badge() const;

    // The colours of the swatch row, in their order: every library colour but yellow.
    static QList<LibraryColor> offeredColors();

signals:
    void nameChanged(const QString &name);
    void submitted();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class ColorBadge;
    void placeBadge();

    TarvelTextFieldWithFocus *m_field = nullptr;
    ColorBadge *m_badge = nullptr;
    QList<LibraryColorSwatch *> m_swatches;
    ChoiceGroupFocus *m_swatchFocus = nullptr;
    LibraryColor m_selectedColor;
};

} // namespace tarvel
