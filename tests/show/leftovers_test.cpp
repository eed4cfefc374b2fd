// What a show test leaves behind: its folder goes when it passes and stays, named, when it fails; the
// show it started ends with it, whether the test leaves runShow by an exception or its whole program is
// killed outright as CTest's timeout does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "run_show.h"

namespace fs = std::filesystem;

namespace {

// Run only by the test below, in a program of its own: a short show (no scene file, so it ends at
// once with code 1) in a show folder, passing, or failing when ZELVO_LEFTOVERS_FAIL is set.
TEST(ShowLeftoversHelper, DISABLED_RunsAShortShow) {
  std::string dir = makeShowDir("leftovers", false);
  std::printf("dir %s\n", dir.c_str());
  std::fflush(stdout);
  ShowRun run = runShow(dir, headlessEnv());
  EXPECT_EQ(run.exitCode, 1) << run.err;
  if (std::getenv("ZELVO_LEFTOVERS_FAIL")) ADD_FAILURE() << "failing as asked";
}

// Runs the helper test above in a new test program; its output and error together.
std::string runHelper(bool fail) {
  std::string command = std::string(fail ? "ZELVO_LEFTOVERS_FAIL=1 " : "") + "'" +
                        fs::read_symlink("/proc/self/exe").string() +
                        "' --gtest_filter=ShowLeftoversHelper.DISABLED_RunsAShortShow"
                        " --gtest_also_run_disabled_tests 2>&1";
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

TEST(ShowLeftovers, APassingTestLeavesNoFolderAndAFailingOneKeepsItsWithItsPath) {
  for (bool fail : {false, true}) {
    SCOPED_TRACE(fail ? "failing" : "passing");
    std::string out = runHelper(fail);
    size_t at = out.find("dir ");
    ASSERT_NE(at, std::string::npos) << out;
    std::string dir = out.substr(at + 4, out.find('\n', at) - at - 4);
    ASSERT_FALSE(dir.empty()) << out;
    if (!fail) {
      EXPECT_FALSE(fs::exists(dir)) << "the passing test left " << dir << "\n" << out;
      EXPECT_EQ(out.find("kept "), std::string::npos) << out;
    } else {
      EXPECT_TRUE(fs::exists(dir / fs::path("stderr.txt"))) << "the failing test did not keep " << dir;
      EXPECT_NE(out.find("kept " + dir + "\n"), std::string::npos) << "no line 'kept " << dir << "' in:\n" << out;
      fs::remove_all(dir);
    }
  }
}

// The processes this thread started that are still there (running, or ended and not yet waited for).
std::string childrenOfThisThread() {
  return readText("/proc/self/task/" + std::to_string(syscall(SYS_gettid)) + "/children");
}

TEST(ShowLeftovers, LeavingRunShowByAnExceptionEndsTheShow) {
  std::string dir = makeShowDir("left-early");
  bool thrown = false;
  try {
    runShow(dir, headlessEnv(), [&]() -> bool {
      if (readRefreshes(dir + "/frames").empty()) return false;
      throw std::runtime_error("the test gives up");
    });
  } catch (const std::runtime_error&) {
    thrown = true;
  }
  ASSERT_TRUE(thrown) << "the show ended before its first refresh was captured";
  errno = 0;
  pid_t left = waitpid(-1, nullptr, WNOHANG);
  EXPECT_TRUE(left == -1 && errno == ECHILD) << "a show is left behind (waitpid gives " << left << ")";
  std::istringstream pids(childrenOfThisThread());
  for (pid_t pid; pids >> pid;) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

TEST(ShowLeftovers, AShowEndsWhenItsTestProgramIsKilled) {
  std::string dir = makeShowDir("killed");
  auto env = headlessEnv();
  env["ZELVO_CLOCK"] = "real";  // the title then stays up for 20 s
  // The show, orphaned when the program below is killed, comes to this process to be waited for.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // A stand-in for a test program: in a process group of its own, which the show it starts joins.
  pid_t program = fork();
  if (program == 0) {
    setpgid(0, 0);
    runShow(dir, env);
    _exit(0);
  }
  ASSERT_GT(program, 0);
  setpgid(program, program);
  using Clock = std::chrono::steady_clock;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while (readRefreshes(dir + "/frames").empty() && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  bool showUp = !readRefreshes(dir + "/frames").empty();
  kill(program, SIGKILL);
  waitpid(program, nullptr, 0);

  int status = 0;
  pid_t show = 0;
  deadline = Clock::now() + std::chrono::seconds(5);
  while ((show = waitpid(-program, &status, WNOHANG)) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (show == 0) {
    kill(-program, SIGKILL);
    waitpid(-program, nullptr, 0);
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(showUp) << "the show showed nothing within 20 s";
  ASSERT_NE(show, 0) << "the show was still running 5 s after its test program was killed";
  ASSERT_GT(show, 0) << "no show was started";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the show ended with status " << status;
}

}  // namespace
