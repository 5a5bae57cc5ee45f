#pragma once

#include "screens/modals/tagcolorpickerview.h"
#include "model/tag.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace tarvel {

class AppIconButton;
class ColorSwatchView;
class KeyboardFocusRing;
class StyledTextField;
class ElidedLabel;

// One tag of the tag manager: its colour dot (a click opens the colour popover below it), its name, and
// rename and delete buttons; while the manager edits the tag, a name field in place of the name and one
// button that commits a changed name or else cancels. The row holds no tag logic: it reports every action
// and the manager sets what it shows. A raise of the shake trigger by one swings the row sideways three
// times, 8 pixels at most, over 0.35 s (the manager's "finish this edit first").
//
// A main-thread widget, 48 pixels high.
class ManageTagRowView final : public QWidget {
    Q_OBJECT

public:
    struct Callbacks {
        std::function<void(TagColor)> onColorSelected;
        std::function<void()> onEditTap;
        std::function<void()> onDeleteTap;
        std::function<void()> onCommitEdit;
        std::function<void()> onCancelEdit;
        std::function<void(const QString &)> onEditingNameChanged;  // every keystroke in the name field
        std::function<void(bool)> onShowingColorPickerChanged;       // the dot opened it, or it closed
    };

    static constexpr int rowHeight = 48;
    static constexpr int shakeDurationMs = 350;

    ManageTagRowView(const Tag &tag, Callbacks callbacks, QWidget *parent = nullptr);

    void setTag(const Tag &tag);
    // Enters the editing state with `name` in the field, or leaves it (dropping the field).
    void setEditing(bool editing, const QString &name = {});
    void setShowingColorPicker(bool showing);
    // A rise plays one shake (the last unit of it); a fall puts the row at rest.
    void setShakeTrigger(int trigger);

    const Tag &tag() const { return m_tag; }
    bool isEditing() const { return m_field != nullptr; }
    QString editingName() const { return m_editingName; }
    // A name other than the tag's, ignoring spaces and tabs at its ends (line breaks count).
    bool canCommit() const;
    // The sideways offset of a shake at animated value `t`: 8 × sin(3πt), at rest on every whole t.
    static qreal shakeOffset(qreal t);
    qreal currentShakeOffset() const { return m_shakeOffset; }

    ColorSwatchView *colorDot() const { return m_dot; }
    ElidedLabel *nameLabel() const { return m_nameLabel; }
    StyledTextField *nameField() const { return m_field; }
    AppIconButton *renameButton() const { return m_renameButton; }
    AppIconButton *deleteButton() const { return m_deleteButton; }
    AppIconButton *commitButton() const { return m_commitButton; }
    AppIconButton *cancelButton() const { return m_cancelButton; }
    // The row's controls from left to right, the name field in its place while it exists.
    QList<QWidget *> controlsInReadingOrder() const;
    TagColorPickerView *colorPicker() const { return m_picker; }
    bool isHovered() const { return m_isHovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateButtons();
    void applyShake(qreal offset);

    Tag m_tag;
    Callbacks m_callbacks;
    QString m_editingName;
    bool m_isHovered = false;
    int m_shakeTrigger = 0;
    qreal m_shakeOffset = 0;
    QVariantAnimation m_shake;

    ColorSwatchView *m_dot = nullptr;
    ElidedLabel *m_nameLabel = nullptr;
    StyledTextField *m_field = nullptr;
    QPointer<KeyboardFocusRing> m_fieldRing; // goes with the field
    AppIconButton *m_renameButton = nullptr;
    AppIconButton *m_deleteButton = nullptr;
    AppIconButton *m_commitButton = nullptr;
    AppIconButton *m_cancelButton = nullptr;
    QPointer<TagColorPickerView> m_picker;
};

} // namespace tarvel
