// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "CommandLine.h"

#include <QString>

namespace quenda::engine {
class TBurnFunctionality;
class TDevice;
} // namespace quenda::engine

namespace quenda::cli {

class TConsoleHost;
class TConsoleOutput;
class TConsoleResponder;

// What every command works with; main owns it all.
struct TCommandContext
{
    TConsoleOutput &output;
    TConsoleResponder &responder;
    TConsoleHost &host;
    engine::TBurnFunctionality &engine;
};

// The device path of a recorder ("" for the image recorder).
QString DevicePath(const engine::TDevice &device);

int ListRecorders(TCommandContext &context);
int Erase(TCommandContext &context, const Options &options);
// Burns the project file with its own settings and, after success, writes its counter back.
int Burn(TCommandContext &context, const Options &options);

} // namespace quenda::cli
