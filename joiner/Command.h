// SPDX-License-Identifier: GPL-3.0-or-later
// PLAVE on the command line: `plave -o OUT [--force] FILE...` joins the files into OUT
// without a window, as the window joins them; "-" is standard output as OUT and standard
// input as a FILE. Without -o the window starts and lists the files named.
#pragma once

#include "platform/CommandLine.h"

#include <optional>

const platform::CommandLine::Syntax& CommandSyntax();

// The exit code of the join the command line asks for, or nothing when it asks for the
// window.
std::optional<int> RunCommand(const platform::CommandLine& line);
