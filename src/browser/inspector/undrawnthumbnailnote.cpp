/*
 * Shows the reason it is given inside a fixed sentence, and takes itself out of view when there is
 * none.
 */
#include "browser/inspector/undrawnthumbnailnote.h"

#include "design/fonts.h"
#include "design/tokencolors.h"

namespace tarvel {

UndrawnThumbnailNote::UndrawnThumbnailNote(QWidget *parent)
    : TokenLabel(QString(), fonts::token(QStringLiteral("font-size.xs"), 12), colors::contentSubtle(), parent) {
    // The reason is the drawing process's own sentence, shown as written.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    hide();
}

// Only a missing value hides the note; an empty string counts as a reason and shows the sentence.
// Clearing the text as well keeps an old reason from lingering in the hidden label.
void UndrawnThumbnailNote::showReason(const std::optional<QString> &notDrawn) {
    if (!notDrawn) {
        clear();
        hide();
        return;
    }
    setText(tr("The thumbnail was not drawn: %1. File ▸ Regenerate Thumbnails draws it again.").arg(*notDrawn));
    show();
}

} // namespace tarvel
