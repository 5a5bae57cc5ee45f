// The program `tarvel`. One instance per user: a second launch hands its links to the running one and
// ends; the first builds the Application and runs it.

#include "app/application.h"
#include "platform/fontconfigurationpreload.h"
#include "shell/singleinstance.h"

#include <QApplication>

int main(int argc, char **argv) {
    // The font configuration is read while Qt connects to the display; the design system's fonts need it.
    tarvel::FontConfigurationPreload fontConfiguration;
    QApplication qtApplication(argc, argv);
    fontConfiguration.wait();
    tarvel::Application::configureProcess();

    tarvel::SingleInstance instance;
    if (instance.handOverOrTakeLock(tarvel::SingleInstance::urlsFromArguments(QApplication::arguments())))
        return 0;

    tarvel::Application application(instance);
    return application.exec();
}
