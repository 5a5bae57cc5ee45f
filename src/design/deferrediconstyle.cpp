/*
 * Hands out standard icons that remember what was asked and fetch the real icon from the base
 * style later. standardIcon() packs its arguments into a shared Request and wraps it in an icon
 * engine. The engine's drawing, measuring and query calls go through icon(), which makes the real
 * icon on first use and forwards to it from then on.
 */
#include "design/deferrediconstyle.h"

#include <QIconEngine>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>
#include <QWidget>

#include <memory>
#include <optional>

namespace tarvel {

namespace {

// A standard icon of the base style, made on the first call that needs its images. Its copies share
// the one icon made.
class DeferredStandardIconEngine final : public QIconEngine {
public:
    // Everything needed to ask the base style later. The style and the widget are held by QPointer
    // because either may be destroyed before the icon is first used; the pointer then reads as
    // null instead of dangling.
    struct Request {
        QPointer<QStyle> style;
        QStyle::StandardPixmap standardIcon;
        std::optional<QStyleOption> option; // the caller's option is gone by the time the icon is made
        QPointer<const QWidget> widget;
        // Empty until the first use. A null icon counts as made too, so a base style that has no
        // such icon is asked once and not at every paint.
        std::optional<QIcon> made;
    };

    explicit DeferredStandardIconEngine(std::shared_ptr<Request> request)
        : m_request(std::move(request)) {}

    QIconEngine *clone() const override { return new DeferredStandardIconEngine(m_request); }
    QString key() const override { return QStringLiteral("DeferredStandardIconEngine"); }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // Only the real icon can answer this, so even a null check makes it.
    bool isNull() override { return icon().isNull(); }
    void addPixmap(const QPixmap &pixmap, QIcon::Mode mode, QIcon::State state) override {
        icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString &fileName, const QSize &size, QIcon::Mode mode, QIcon::State state) override {
        icon().addFile(fileName, size, mode, state);
    }

private:
    // Makes the icon on the first call and keeps it in the shared Request, where every clone finds
    // it. If the base style is gone by then, an empty icon is stored instead and stays.
    QIcon &icon() {
        Request &request = *m_request;
        if (!request.made) {
            request.made = request.style ? request.style->standardIcon(request.standardIcon,
                                                                       request.option ? &*request.option : nullptr,
                                                                       request.widget)
                                         : QIcon();
        }
        return *request.made;
    }

    std::shared_ptr<Request> m_request;
};

} // namespace

DeferredIconStyle::DeferredIconStyle(QStyle *base)
    : QProxyStyle(base) {}

QIcon DeferredIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                      const QWidget *widget) const {
    auto request = std::make_shared<DeferredStandardIconEngine::Request>();
    // The base style is stored, not this proxy: asking the proxy later would return another
    // deferred icon, whose first use would ask again, without end.
    request->style = baseStyle();
    request->standardIcon = standardIcon;
    if (option)
        request->option = *option;
    request->widget = widget;
    // QIcon takes ownership of the engine. No image has been read at this point.
    return QIcon(new DeferredStandardIconEngine(std::move(request)));
}

} // namespace tarvel
