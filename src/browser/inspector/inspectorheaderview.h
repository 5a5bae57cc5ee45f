#pragma once

#include "browser/inspector/inspectorsection.h"
#include "model/asset.h"

#include <QWidget>

#include <optional>

class QFocusEvent;
class QLineEdit;

namespace tarvel {

class AppIconButton;
class TokenLabel;

// The inspector's title: the asset's name without its extension, under it the kind of file and its
// size, and a small button on the right. The name can be edited in place: a double click on the header
// or the button swaps the title for a field with the name selected; Return, the button (showing a tick
// once the text differs) or leaving the field commits, Esc or the button (a cross while the text is
// unchanged) cancels. A committed name that differs, trimmed and not empty, is reported through
// didRenameAsset; the header renames nothing itself. Names are shown as plain text.
class InspectorHeaderView final : public QWidget, public InspectorSection {
    Q_OBJECT

public:
    explicit InspectorHeaderView(QWidget *parent = nullptr);

    // Another asset drops an edit in progress without a report; the same asset keeps it.
    void configure(const Asset &asset) override;

    bool isEditingName() const { return m_isEditingName; }
    // The whole name the title shows (it is elided to the width when painted).
    QString titleText() const { return m_title; }
    QString subtitleText() const;
    QLineEdit &titleField() const { return *m_titleField; }
    AppIconButton &actionButton() const { return *m_actionButton; }

    void startEditing();
    void commitRename();
    void cancelEditing();

    // "Image. 2.4 MB": the kind of file, then its size in the locale's decimal file-size style.
    static QString subtitle(const Asset &asset);

signals:
    // The user committed `newName`: trimmed, not empty, different from the name the edit started with.
    void didRenameAsset(const QString &newName);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void actionButtonClicked();
    void updateActionButton();
    void showTitle(const QString &title);
    void endEditing();
    QString trimmedFieldText() const;
    bool isPressOnActionButton(const QFocusEvent &focusOut) const;

    TokenLabel *m_titleLabel;
    QLineEdit *m_titleField;
    TokenLabel *m_subtitleLabel;
    AppIconButton *m_actionButton;
    std::optional<Asset> m_asset;
    QString m_title;
    QString m_originalName;
    bool m_isEditingName = false;
    // Set while the header moves the focus itself, so the field's focus loss is not taken for a commit.
    bool m_ignoreEndEditing = false;
};

} // namespace tarvel
