/*
 * Keeps the open overlays in a list, newest last, and derives from it which card takes the keys.
 * present() appends, dismiss() takes the last entry and remove() takes one from anywhere. An
 * application-wide event filter pushes focus that lands elsewhere in the layer back into
 * keyCard(), so the list has to be changed before the focus is moved. Geometry flows upwards: a
 * resized layer or a moved card lays out the overlays above it again.
 */
#include "shell/modalstack.h"

#include "shell/modalcard.h"
#include "shell/modaloverlay.h"
#include "shell/tabstops.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLayout>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace tarvel {

ModalStack::ModalStack(QWidget *layer)
    : QObject(layer)
    , m_layer(layer) {
    m_layer->installEventFilter(this);
    qApp->installEventFilter(this);
}

ModalStack::~ModalStack() {
    // Taken off first, so that focus changes caused by the deletions don't reach eventFilter()
    // while the list holds deleted entries.
    qApp->removeEventFilter(this);
    qDeleteAll(m_entries);
}

void ModalStack::present(const QString &identifier, QWidget *content, ModalSize size, bool movable) {
    for (ModalOverlay *entry : std::as_const(m_entries)) {
        if (entry->identifier() == identifier) {
            delete content;
            entry->card()->raise();
            entry->card()->activateWindow();
            entry->card()->content()->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A new modal opens over the key card.
    auto *overlay = new ModalOverlay(m_layer, keyCard(), identifier, content, size.resolve(content), movable,
                                     isDarkAppearance());
    // Appended after keyCard() was read, so the host is the previous top and not this overlay. It
    // must precede fadeIn(), or the event filter would see the old key card and take the focus
    // away from the new one.
    m_entries.append(overlay);
    followHost(overlay);
    overlay->fadeIn();
    emit stackChanged();
}

void ModalStack::dismiss(const std::optional<QString> &identifier, bool animated,
                         std::function<void()> completion) {
    if (m_entries.isEmpty() || (identifier && *identifier != m_entries.last()->identifier())) {
        if (completion)
            completion();
        return;
    }
    // The card leaving gives the focus back at once (see ModalOverlay::returnFocus), not only once the fade
    // has ended: an Esc pressed during the fade closes the card below instead of the one that is leaving.
    ModalOverlay *top = m_entries.takeLast();
    emit stackChanged();
    if (!animated) {
        top->returnFocus();
        delete top;
        if (completion)
            completion();
        return;
    }
    top->fadeOut([top, completion = std::move(completion)] {
        // Not a plain delete: this runs inside a callback held by the overlay's own animation,
        // which would be destroyed while still executing.
        top->deleteLater();
        if (completion)
            completion();
    });
}

void ModalStack::remove(const QString &identifier) {
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i]->identifier() == identifier) {
            ModalOverlay *entry = m_entries.takeAt(i);
            // With A, B and C opened in turn, removing B puts C over A. This comes before the
            // delete, while C's host pointer still matches B's card; entries not opened over B
            // ignore the call.
            for (ModalOverlay *above : std::as_const(m_entries))
                above->takeOverFrom(*entry);
            entry->returnFocus();
            delete entry;
            emit stackChanged();
            return;
        }
    }
}

void ModalStack::refitHeight(const QWidget *widget) {
    for (ModalOverlay *entry : std::as_const(m_entries)) {
        if (entry->card()->isAncestorOf(widget)) {
            // Measured at the card's width without laying the shown screen out at a trial size.
            QWidget *content = entry->card()->content();
            if (QLayout *layout = content->layout())
                layout->activate();
            // The width asked for, not the card's present one, which a small window may have
            // shrunk. If 400 by 220 now needs 260, the size becomes 400 by 260.
            const int width = entry->size().width();
            int height = content->hasHeightForWidth() ? content->heightForWidth(width) : -1;
            if (height <= 0)
                height = content->sizeHint().height();
            entry->setSize(QSize(width, std::max(height, 1)));
            return;
        }
    }
}

QStringList ModalStack::identifiers() const {
    QStringList result;
    for (const ModalOverlay *entry : m_entries)
        result.append(entry->identifier());
    return result;
}

QString ModalStack::topIdentifier() const { return m_entries.isEmpty() ? QString() : m_entries.last()->identifier(); }

bool ModalStack::contains(const QString &identifier) const { return identifiers().contains(identifier); }

ModalCard *ModalStack::card(const QString &identifier) const {
    for (ModalOverlay *entry : m_entries) {
        if (entry->identifier() == identifier)
            return entry->card();
    }
    return nullptr;
}

void ModalStack::passFocusReturn(QWidget &gone, QWidget &standIn) {
    for (ModalOverlay *entry : std::as_const(m_entries))
        entry->passFocusReturn(gone, standIn);
    if (m_baseOverlay)
        m_baseOverlay->passFocusReturn(gone, standIn);
}

bool ModalStack::moveFocusInKeyCard(bool next) {
    ModalCard *key = keyCard();
    return key && tabstops::moveFocus({key->content()}, next);
}

QString ModalStack::keyIdentifier() const {
    const ModalCard *key = keyCard();
    return key ? key->identifier() : QString();
}

void ModalStack::setBaseOverlay(ModalOverlay *overlay) {
    m_baseOverlay = overlay;
    if (overlay)
        followHost(overlay);
}

// Lightness runs from 0 to 255: a window grey of 32 counts as dark, one of 240 as light.
bool ModalStack::isDarkAppearance() const { return m_layer->palette().color(QPalette::Window).lightness() < 128; }

// Stack entries need no closing test, since dismiss() takes them off the list before their fade
// starts.
ModalCard *ModalStack::keyCard() const {
    if (!m_entries.isEmpty())
        return m_entries.last()->card();
    if (m_baseOverlay && !m_baseOverlay->isClosing())
        return m_baseOverlay->card();
    return nullptr;
}

void ModalStack::followHost(ModalOverlay *overlay) {
    // Modals opened over this one's card move with it, as child windows move with their parent.
    connect(overlay, &ModalOverlay::cardMoved, this, [this, overlay] {
        for (ModalOverlay *entry : std::as_const(m_entries)) {
            // layout() emits cardMoved() in turn, so a drag travels up a chain of cards. The null
            // test keeps overlays without a host from matching a card that is gone.
            if (entry != overlay && entry->host() && entry->host() == overlay->card())
                entry->layout();
        }
    });
}

void ModalStack::layoutAll() {
    // Bottom first, because the cards above are centred on the ones below.
    if (m_baseOverlay)
        m_baseOverlay->layout();
    for (ModalOverlay *entry : std::as_const(m_entries))
        entry->layout();
}

bool ModalStack::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_layer && event->type() == QEvent::Resize) {
        layoutAll();
        return false;
    }
    // The window below a modal must not take keys: Tab moving the focus out of the top card brings it back.
    if (event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        ModalCard *key = keyCard();
        // The card is tested apart from its children because isAncestorOf() is false for the
        // widget itself. Focus set below lands inside the key card, so the FocusIn it causes fails
        // this test and the filter doesn't loop. Tab past the last control arrives here with
        // TabFocusReason and goes to the first.
        if (widget && key && m_layer->isAncestorOf(widget) && !key->isAncestorOf(widget) && widget != key) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
            if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)
                key->wrapTabFocus(reason == Qt::TabFocusReason);
            else
                key->content()->setFocus(Qt::OtherFocusReason);
        }
    }
    // Events are only observed, so the widget still receives its FocusIn.
    return false;
}

} // namespace tarvel
