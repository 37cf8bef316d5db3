// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#pragma once

// The render runs in a child process and the program's first process waits
// for it. Whatever the plug-in does to its process (a crash, exit() or
// _exit() from inside a callback), the waiting process is still there to say
// what happened in one line and to remove the temporary output, which an
// in-process handler cannot do for _exit() or a second fault.

#include <functional>
#include <string>

namespace render {

// What the render process tells the waiting one, through memory they share.
// Outside a supervised run these only keep the note in this process.
void notePluginLoading(const std::string& pluginPath);
// The temporary output being written, or "" once it is renamed or removed.
void notePendingOutput(const std::string& temporaryPath);
void noteOutputComplete();

// Runs render in a child process and returns its exit status when it ends
// by returning. Otherwise removes the pending temporary output and reports
// on standard error how the render ended, then returns kExitFailure; an
// interrupt or termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) is
// passed on to the child, and the program then dies of the same signal.
int runSupervised(const std::string& outputPath, const std::function<int()>& render);

}  // namespace render
