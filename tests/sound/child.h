// child.h: runs a piece of a test in a child process and collects its standard output and exit code,
// for what ends the program or prints on standard output.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace soundtest {

struct Outcome {
  std::string out;
  int exitCode;
};

// A body that returns exits with code 0.
inline Outcome RunInChild(const std::function<void()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {"", -1};
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    dup2(fds[1], STDOUT_FILENO);
    body();
    std::fflush(stdout);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char chunk[256];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0) out.append(chunk, size_t(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

}  // namespace soundtest
