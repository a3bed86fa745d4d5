/*
 * Runs an adb executable's start-server command as a child process and waits for it to exit. It
 * builds the argument vector, sends the child's standard streams to /dev/null, spawns the child,
 * and turns the exit status into a Status.
 */
#include "adb/server_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <vector>

// Lets the child inherit this process's environment.
extern char** environ;

namespace adb::detail {

Status runStartServer(const std::string& exePath, int port) {
    std::string listen = "tcp:localhost:" + std::to_string(port);
    std::vector<std::string> args = {exePath, "-L", listen, "start-server"};
    std::vector<char*> argv;
    // argv points into the strings held by args, so args must outlive the posix_spawn call.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (int rc = posix_spawn_file_actions_init(&actions); rc != 0)
        return Error{std::string("cannot prepare server start: ") + std::strerror(rc)};
    // Descriptors 0, 1 and 2 are opened on /dev/null in the child before the executable runs.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, exePath.c_str(), &actions, nullptr, argv.data(), environ);
    // The actions are only needed during posix_spawn, so they are freed right after it, whether or
    // not it succeeded.
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return Error{"cannot run " + exePath + ": " + std::strerror(rc)};

    int status = 0;
    // A wait interrupted by a signal is retried; any other wait error gives up.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return Error{std::string("cannot wait for server start: ") + std::strerror(errno)};
    }
    // Only a normal exit with status 0 counts as success.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return okStatus();
    if (WIFEXITED(status))
        return Error{"server start exited with status " + std::to_string(WEXITSTATUS(status))};
    return Error{"server start ended by signal " + std::to_string(WTERMSIG(status))};
}

}  // namespace adb::detail
