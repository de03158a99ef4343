// SPDX-License-Identifier: GPL-3.0-or-later
#include "Command.h"
#include "Unit1.h"

#include "platform/Start.h"

int main(int argc, char* argv[])
{
    // The program's name, app id, command syntax, command runner and window starter are handed to
    // the shared start.
    return platform::startProgram(argc, argv,
                                  {QStringLiteral("BRASKEL"), QStringLiteral(BRASKEL_APP_ID),
                                   CommandSyntax(), RunCommand, StartWindow});
}
