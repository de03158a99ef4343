#include "Command.h"
#include "Unit1.h"

#include "platform/Application.h"

int main(int argc, char* argv[])
{
    const platform::CommandLine commandLine(argc, argv, CommandSyntax());
    if (const std::optional<int> code = commandLine.exitWithoutWindow(RunCommand))
        return *code;
    platform::Application application(argc, argv);
    try {
        application.setTitle(QStringLiteral("BRASKEL"));
        application.setDesktopFileName(QStringLiteral(BRASKEL_APP_ID));
        application.createForm(MainForm);
        application.openWith(commandLine.files());
        return application.run();
    } catch (...) {
        return application.showLastResort();
    }
}
