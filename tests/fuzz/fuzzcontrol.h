// SPDX-License-Identifier: MIT
// What the fuzz targets that read into a real control share: the offscreen application and the
// control, made once for the process, and a pair of scratch files removed at exit.
#pragma once

#include <string>
#include <string_view>

#include "tools/support/controlfactory.h"

namespace fuzzcontrol {

struct Scratch {
    std::string input;
    std::string output;
};

// The process's control, made on the first call (with the application, named `appName`, unless
// there is one); a control that cannot be made stops the run. Never destroyed: the application
// must outlive every static destructor that could reach it, and what stays reachable is no leak.
qmtest::TestControl& control(const char* appName);

// Files `<prefix>-<pid>-in<extension>` and `...-out<extension>`, in memory where the system has
// such a folder; made on the first call and removed when the process exits.
const Scratch& scratch(const char* prefix, const char* extension);

// `bytes` as the whole of the file at `path`.
void writeFile(const std::string& path, std::string_view bytes);

} // namespace fuzzcontrol
