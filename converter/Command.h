// SPDX-License-Identifier: GPL-3.0-or-later
// RUXMOD on the command line: `ruxmod --convert` converts standard input to standard
// output without a window. Without it the window starts.
#pragma once

#include "platform/CommandLine.h"

#include <optional>

const platform::CommandLine::Syntax& CommandSyntax();

// The exit code of the conversion the command line asks for, or nothing when it asks
// for the window.
std::optional<int> RunCommand(const platform::CommandLine& line);
