#pragma once

#include "design/confirmationmodal.h"
#include "model/tag.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace tarvel {

class Clock;
class LibraryManager;
class ManageTagRowView;
class TarvelButton;
class TarvelIconButton;

// The tag manager: every tag of the open library in the manager's order, with Add Tag above them. Add Tag
// makes a tag named "Tag name" in a random colour and opens its name for editing at the top; a row's
// buttons rename it inline, open its colour popover or ask to delete it. Only one tag is edited at a time:
// Add Tag, rename or delete on another row while an edit is open only shake the edited row. Esc ends an
// edit first (removing a tag Add Tag made and that was never named), then closes an open colour popover,
// and only then the sheet. Every change goes through the library manager; the list follows its tags.
//
// The shell presents it through RootSplitViewActions::Screens::manageTags:
//   [&](auto dismiss, const QString &id, auto requestDelete) {
//       return new ManageTagsSheet(manager, clock, {dismiss, id, requestDelete}); }
//
// A main-thread widget, 480 by 420 pixels.
class ManageTagsSheet final : public QWidget {
    Q_OBJECT

public:
    struct Options {
        std::function<void()> onDismiss;
        QString modalIdentifier;
        // The presenter's own delete question; without one the sheet asks in an overlay of its own.
        std::function<void(const Tag &)> onRequestDeleteTag;
    };

    static inline const QString fallbackNewTagName = QStringLiteral("Tag name");
    static constexpr QSize sheetSize{480, 420};

    // `clock` times the fade of the list's scroller.
    ManageTagsSheet(LibraryManager &manager, Clock &clock, Options options, QWidget *parent = nullptr);

    // ---- What the user does ----
    void addTag();
    void startEditing(const Tag &tag);
    void commitEdit(const Tag &tag);
    void cancelEdit();
    void changeTagColor(const Tag &tag, TagColor color);
    void requestDelete(const Tag &tag);
    void setColorPickerTag(const std::optional<Uuid> &tagID);
    void setEditingName(const QString &name);
    void handleEscape();
    void dismiss();

    // ---- What it shows ----
    const QList<Tag> &tags() const { return m_tags; }
    std::optional<Uuid> editingTagID() const { return m_editingTagID; }
    QString editingName() const { return m_editingName; }
    std::optional<Uuid> colorPickerTagID() const { return m_colorPickerTagID; }
    std::optional<Uuid> pendingNewTagID() const { return m_pendingNewTagID; }
    ManageTagRowView *row(const Uuid &tagID) const { return m_rows.value(tagID); }
    // The rows top to bottom.
    QList<ManageTagRowView *> rows() const;
    bool showsEmptyState() const;
    TarvelButton *addTagButton() const { return m_addButton; }
    TarvelIconButton *closeButton() const { return m_closeButton; }
    ConfirmationModal *deleteConfirmation() const { return m_confirmation; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildEmptyState();
    ManageTagRowView *makeRow(const Tag &tag);
    void reloadTags();
    void applyRowState();
    // Tab follows the sheet as it reads: the close button, "Add Tag", then the rows from the top, each
    // from its colour dot to its last button. The rows come and go in another order than they show.
    void orderTabStops();
    bool allowsTagAction(const Uuid &tagID);
    void shakeEditingRow();
    // Whether the keyboard is in the edit (the name field or the row's button) or nowhere; it is let go
    // then, before the edit's controls go.
    bool letGoOfEditFocus();
    // Ends the edit; `returnFocus` puts the keyboard where the edit started ("Add Tag", the row's rename
    // button), ringed when a key ended it.
    void endEdit(bool returnFocus);
    void showDeleteConfirmation(const Tag &tag);
    void hideDeleteConfirmation();

    LibraryManager &m_manager;
    Options m_options;

    QList<Tag> m_tags;
    std::optional<Uuid> m_editingTagID;
    QString m_editingName;
    std::optional<Uuid> m_colorPickerTagID;
    std::optional<Uuid> m_pendingNewTagID;
    std::optional<Uuid> m_shakeTagID;
    int m_shakeTick = 0;

    TarvelIconButton *m_closeButton = nullptr;
    TarvelButton *m_addButton = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QVBoxLayout *m_rowLayout = nullptr;
    QWidget *m_emptyState = nullptr;
    QHash<Uuid, ManageTagRowView *> m_rows;
    QPointer<QWidget> m_returnFocusAfterEdit;
    QPointer<QWidget> m_confirmationOverlay;
    QPointer<ConfirmationModal> m_confirmation;
};

} // namespace tarvel
