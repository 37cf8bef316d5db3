// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
#include "Supervisor.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "RenderError.h"

namespace render {

namespace {

// Written by the render process, read by the waiting one after the render
// process has ended. Fixed-size, so that it can live in one shared page.
struct RenderNotes {
    char fPendingOutput[PATH_MAX + 64];
    char fPlugin[PATH_MAX];
    bool fOutputComplete;
    bool fReturned;
};

RenderNotes gPrivateNotes{};
RenderNotes* gNotes = &gPrivateNotes;

// The render process, for the signal handler that passes signals on.
volatile sig_atomic_t gChild = 0;

constexpr int kForwardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void copyInto(char* destination, std::size_t size, const std::string& text)
{
    std::snprintf(destination, size, "%s", text.c_str());
}

void forwardSignal(int signalNumber)
{
    if (gChild > 0) kill(static_cast<pid_t>(gChild), signalNumber);
}

bool isForwarded(int signalNumber)
{
    for (int forwarded : kForwardedSignals) {
        if (forwarded == signalNumber) return true;
    }
    return false;
}

// One line on how the render process ended without returning.
std::string howTheRenderEnded(int status, const char* plugin)
{
    const bool loaded = plugin[0] != '\0';
    if (WIFSIGNALED(status)) {
        const int signalNumber = WTERMSIG(status);
        const char* name = strsignal(signalNumber);
        return std::string("the render crashed with ") + (name != nullptr ? name : "a signal") + " (signal " +
               std::to_string(signalNumber) + ")" + (loaded ? std::string(" while running the plug-in ") + plugin : "");
    }
    return (loaded ? std::string("the plug-in ") + plugin : std::string("the render")) +
           " ended the program with exit status " + std::to_string(WEXITSTATUS(status)) +
           " before the render had finished";
}

}  // namespace

void notePluginLoading(const std::string& pluginPath)
{
    copyInto(gNotes->fPlugin, sizeof(gNotes->fPlugin), pluginPath);
}

void notePendingOutput(const std::string& temporaryPath)
{
    copyInto(gNotes->fPendingOutput, sizeof(gNotes->fPendingOutput), temporaryPath);
}

void noteOutputComplete() { gNotes->fOutputComplete = true; }

int runSupervised(const std::string& outputPath, const std::function<int()>& render)
{
    void* page = mmap(nullptr, sizeof(RenderNotes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        throw RenderError(kExitFailure, std::string("cannot start the render: ") + std::strerror(errno));
    }
    gNotes = new (page) RenderNotes{};

    // The handlers go in with the signals blocked, so that none arrives
    // before the child's number is known or in the child before it has put
    // the default actions back.
    sigset_t forwarded, previous;
    sigemptyset(&forwarded);
    for (int signalNumber : kForwardedSignals) sigaddset(&forwarded, signalNumber);
    sigprocmask(SIG_BLOCK, &forwarded, &previous);
    struct sigaction action {};
    action.sa_handler = &forwardSignal;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : kForwardedSignals) sigaction(signalNumber, &action, nullptr);

    std::fflush(nullptr);
    const pid_t supervisor = getpid();
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        throw RenderError(kExitFailure, std::string("cannot start the render: ") + std::strerror(error));
    }
    if (child == 0) {
        // A render whose supervisor was killed stops too, rather than finish
        // an output that its caller saw fail.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != supervisor) _exit(kExitFailure);
        for (int signalNumber : kForwardedSignals) std::signal(signalNumber, SIG_DFL);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        const int status = render();
        gNotes->fReturned = true;
        return status;
    }

    gChild = child;
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    gChild = 0;

    if (gNotes->fReturned && WIFEXITED(status)) return WEXITSTATUS(status);

    if (gNotes->fPendingOutput[0] != '\0') unlink(gNotes->fPendingOutput);
    if (WIFSIGNALED(status) && isForwarded(WTERMSIG(status))) {
        // Interrupted: end as the child did, so that the caller sees why.
        std::signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    const std::string outcome =
        gNotes->fOutputComplete ? "; " + outputPath + " had been written completely before" : "; no output was written";
    std::fprintf(stderr, "mossgarden-render: %s%s\n", howTheRenderEnded(status, gNotes->fPlugin).c_str(),
                 outcome.c_str());
    return kExitFailure;
}

}  // namespace render
