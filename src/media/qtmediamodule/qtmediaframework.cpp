#include "media/qtmediamodule/qtmediaframework.h"

#include "media/qtmediamodule/qtmodulethread.h"
#include "platform/threadhandoff.h"

#include <QCameraDevice>
#include <QMediaDevices>

#include <chrono>
#include <future>
#include <memory>

namespace tarvel::mediamodule {

namespace {

// Long beyond GStreamer's first start in a fresh profile, which builds its list of plugins anew. Past it
// the playback goes on, and makes its player once the framework is there.
constexpr std::chrono::seconds frameworkLimit{60};

bool makeOnFrameworkThread() {
    static QtModuleThread frameworkThread(QStringLiteral("Media framework"));
    auto *context = new QObject;
    context->moveToThread(&frameworkThread.thread());
    auto made = std::make_shared<std::promise<void>>();
    std::future<void> madeThere = made->get_future();
    invokeQueued(context, [context, made] {
        QMediaDevices::videoInputs(); // the first use of the devices makes the integration and its monitor
        delete context;
        made->set_value();
    });
    return madeThere.wait_for(frameworkLimit) == std::future_status::ready;
}

} // namespace

void makeMediaFramework() {
    static const bool made = makeOnFrameworkThread();
    Q_UNUSED(made);
}

} // namespace tarvel::mediamodule
