// Runs a piece of a posix-only test in a child process of its own (fork), for what must be
// seen from another process or from a fresh one.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

// body's result as the child's exit status, or -1 when the child did not exit.
template <class F> int InChild(F body)
{
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
