/*
 * Sets the converter's title and desktop name, creates Form1 and runs; any exception exits through
 * the application's showLastResort instead.
 */
#include "Unit1.h"

#include "platform/Application.h"

int main(int argc, char* argv[])
{
    platform::Application application(argc, argv);
    try {
        application.setTitle(QStringLiteral("RUXMOD"));
        application.setDesktopFileName(QStringLiteral(RUXMOD_APP_ID));
        application.createForm(Form1);
        return application.run();
    } catch (...) {
        return application.showLastResort();
    }
}
