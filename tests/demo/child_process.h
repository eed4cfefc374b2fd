// child_process.h: runs a piece of a test in a child process and collects its exit status, its
// standard output and error stream, and what it reports on a side channel (for state seen at exit).
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

struct ChildResult {
  int status = -1;   // as waitpid gives it
  std::string out, err, report;
  bool exitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
};

// The child's side channel; the body (or an atexit handler it installs) writes to it.
inline int childReportFd = -1;

inline void childReport(const std::string& text) {
  if (childReportFd >= 0 && write(childReportFd, text.data(), text.size()) < 0) _exit(99);
}

inline ChildResult runChild(const std::function<void()>& body) {
  int out[2], err[2], rep[2];
  if (pipe(out) || pipe(err) || pipe(rep)) std::abort();
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    close(rep[0]);
    childReportFd = rep[1];
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  close(rep[1]);
  ChildResult result;
  pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {rep[0], POLLIN, 0}};
  std::string* sinks[3] = {&result.out, &result.err, &result.report};
  int open = 3;
  while (open > 0) {
    if (poll(fds, 3, -1) < 0) break;
    for (int i = 0; i < 3; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, size_t(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  waitpid(pid, &result.status, 0);
  return result;
}
