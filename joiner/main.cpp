/*
 * Sets up the application and its main form, runs the event loop, and turns any exception that
 * escapes into a last-resort error box.
 */
#include "Unit1.h"

#include "platform/Application.h"

int main(int argc, char* argv[])
{
    platform::Application application(argc, argv);
    try {
        application.setTitle(QStringLiteral("PLAVE"));
        // The task bar progress is sent only when this desktop file name is set.
        application.setDesktopFileName(QStringLiteral(PLAVE_APP_ID));
        application.createForm(MainForm);
        return application.run();
    } catch (...) {
        return application.showLastResort();
    }
}
