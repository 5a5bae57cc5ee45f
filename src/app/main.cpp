// The program `tarvel`. One instance per user: a second launch hands its links to the running one and
// ends; the first builds the Application and runs it.

#include "app/application.h"
#include "app/processsetuppreload.h"
#include "platform/fontconfigurationpreload.h"
#include "platform/freememory.h"
#include "shell/singleinstance.h"

#include <QApplication>

int main(int argc, char **argv) {
    tarvel::limitHeapsForThreads();
    // While Qt connects to the display, two threads read what the set-up after it needs: the font
    // configuration (the longer read, started first) and the design tokens and user defaults.
    tarvel::FontConfigurationPreload fontConfiguration;
    tarvel::ProcessSetupPreload processSetup;
    QApplication qtApplication(argc, argv);
    tarvel::Application::configureProcess(fontConfiguration);

    tarvel::SingleInstance instance;
    if (instance.handOverOrTakeLock(tarvel::SingleInstance::urlsFromArguments(QApplication::arguments())))
        return 0;

    tarvel::Application application(instance);
    return application.exec();
}
