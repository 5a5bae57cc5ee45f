#pragma once

#include <QStringList>
#include <QWidget>

class QMenu;

namespace tarvel {

class PaintedButton;

// A settings row: the title (12) at the left and, at the right, a closed pop-up control (the current
// choice and an up-down chevron on a rounded fill that lightens under the pointer) whose menu lists the
// options in order, with no mark on the current one. The row holds no setting: its creator binds it
// (settingsbindings.h); it shows the text it is given and reports the option the user chose, also when
// that is the current one.
class SettingsPickerRow final : public QWidget {
    Q_OBJECT

public:
    SettingsPickerRow(const QString &title, const QStringList &optionTitles, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    // The text of the closed control: the current choice's name, which need not be among the options.
    QString currentText() const { return m_currentText; }
    void setCurrentText(const QString &text);
    PaintedButton *control() const { return m_control; }
    QMenu *menu() const { return m_menu; }

signals:
    // The user chose the option at `index` of the titles given.
    void chosen(int index);

private:
    QString m_title;
    QString m_currentText;
    PaintedButton *m_control = nullptr;
    QMenu *m_menu = nullptr;
};

} // namespace tarvel
