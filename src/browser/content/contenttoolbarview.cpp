#include "browser/content/contenttoolbarview.h"

#include "design/appearance.h"
#include "design/fonts.h"
#include "design/iconlibrary.h"
#include "design/tokencolors.h"
#include "platform/clock.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>

namespace tarvel {
namespace {

constexpr int toolbarHeight = 52;
constexpr int searchBoxWidth = 240;
constexpr int searchBoxHeight = 32;

} // namespace

ContentToolbarView::ContentToolbarView(Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_title(new QLabel(this))
    , m_searchField(new QLineEdit(this))
    , m_slider(new QSlider(Qt::Horizontal, this)) {
    setFixedHeight(toolbarHeight);

    m_title->setTextFormat(Qt::PlainText); // collection names are never markup
    m_title->setFont(fonts::token("font-size.m", 15));

    m_searchField->setPlaceholderText(tr("Search"));
    m_searchField->setFont(fonts::token("font-size.s", 13));
    m_searchField->setFrame(false);
    m_searchField->setFixedSize(searchBoxWidth, searchBoxHeight);
    m_searchField->setTextMargins(30, 0, 8, 0); // room for the magnifier painted behind the field
    m_searchField->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_searchField->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_searchField->installEventFilter(this);
    connect(m_searchField, &QLineEdit::textEdited, this, [this] { scheduleSearch(); });
    connect(m_searchField, &QLineEdit::returnPressed, this, [this] { applySearch(); });

    m_slider->setRange(minimumThumbnailSize, maximumThumbnailSize);
    m_slider->setFixedWidth(96);
    m_slider->setToolTip(tr("Thumbnail size"));
    connect(m_slider, &QSlider::valueChanged, this, [this](int value) {
        if (onThumbnailSizeChanged)
            onThumbnailSizeChanged(value, m_slider->isSliderDown());
    });

    applyColors();
    connect(&Appearance::shared(), &Appearance::changed, this, &ContentToolbarView::applyColors);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    layout->addWidget(m_title, 1);
    layout->addWidget(m_slider);
    layout->addWidget(m_searchField);
}

void ContentToolbarView::applyColors() {
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, colors::contentStrong().resolve());
    m_title->setPalette(titlePalette);
    QPalette fieldPalette = m_searchField->palette();
    fieldPalette.setColor(QPalette::Text, colors::contentStrong().resolve());
    fieldPalette.setColor(QPalette::PlaceholderText, colors::contentMuted().resolve());
    m_searchField->setPalette(fieldPalette);
}

void ContentToolbarView::setTitle(const QString &title) { m_title->setText(title); }

QString ContentToolbarView::title() const { return m_title->text(); }

void ContentToolbarView::setThumbnailSliderValue(double size) {
    const QSignalBlocker blocker(m_slider);
    m_slider->setValue(qBound(minimumThumbnailSize, qRound(size), maximumThumbnailSize));
}

void ContentToolbarView::scheduleSearch() {
    m_searchDebounce.cancel();
    m_searchDebounce = m_clock.callAfter(searchDebounceInterval, this, [this] { applySearch(); });
}

void ContentToolbarView::applySearch() {
    m_searchDebounce.cancel();
    if (onSearch)
        onSearch(m_searchField->text());
}

void ContentToolbarView::clearSearch() {
    m_searchField->clear();
    applySearch();
}

bool ContentToolbarView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_searchField && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        if (m_searchField->text().isEmpty())
            m_searchField->clearFocus();
        else
            clearSearch();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ContentToolbarView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors::surfacePage().resolve());
    painter.setPen(colors::borderSubtle().resolve());
    painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));

    // The search box: a rounded fill behind the borderless field, with its magnifier.
    const QRectF box = QRectF(m_searchField->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(colors::borderSubtle().resolve());
    painter.setBrush(m_searchField->underMouse() ? colors::surfaceInteractiveHover().resolve()
                                                 : colors::surfaceMuted().resolve());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    if (const auto icon = IconLibrary::shared().templateIcon(QStringLiteral("magnifyingglass")))
        IconLibrary::shared().paint(painter, QRectF(box.left() + 12, box.center().y() - 8, 16, 16), *icon,
                                    colors::contentMuted().resolve());
}

} // namespace tarvel
