// SPDX-License-Identifier: GPL-3.0-or-later
// BRASKEL on the command line: `braskel --header-marked LIST...` or
// `braskel --quoted-title LIST...` writes each list's index in that layout without a
// window, as a drop does, and prints each index's path. Without either option the
// window starts and indexes the first LIST as a drop of it would.
#pragma once

#include "platform/CommandLine.h"

#include <optional>

const platform::CommandLine::Syntax& CommandSyntax();

// The exit code of the indexing the command line asks for, or nothing when it asks for
// the window.
std::optional<int> RunCommand(const platform::CommandLine& line);
