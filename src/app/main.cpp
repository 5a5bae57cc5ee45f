// The program `tarvel`. One instance per user: a second launch hands its links to the running one and
// ends; the first builds the Application and runs it.

#include "app/application.h"
#include "app/processsetuppreload.h"
#include "platform/descriptorlimit.h"
#include "platform/fontconfigurationpreload.h"
#include "platform/freememory.h"
#include "shell/singleinstance.h"

#include <QApplication>

int main(int argc, char **argv) {
    tarvel::limitHeapsForThreads();
    // The capture bridge holds as many connections as the descriptors allow, idle ones a browser leaves
    // open among them; 1024, what a desktop session lets a program hold unless it asks, is few for that.
    tarvel::raiseOpenDescriptorLimit(tarvel::applicationDescriptorLimit);
    // While Qt connects to the display, two threads read what the set-up after it needs: the font
    // configuration (the longer read, started first) and the design tokens and user defaults.
    tarvel::FontConfigurationPreload fontConfiguration;
    tarvel::ProcessSetupPreload processSetup;
    QApplication qtApplication(argc, argv);

    // A launch that hands its links over sets nothing up: the set-up starts threads (the desktop's colour
    // scheme is asked on the session bus) that such a short process would leave running into its exit,
    // where they crashed in Qt's parts being torn down. The reading threads end before Qt does.
    tarvel::SingleInstance instance;
    if (instance.handOverOrTakeLock(tarvel::SingleInstance::urlsFromArguments(QApplication::arguments()))) {
        fontConfiguration.wait();
        processSetup.wait();
        return 0;
    }
    tarvel::Application::configureProcess(fontConfiguration);

    tarvel::Application application(instance);
    return application.exec();
}
