/*
 * Exercises the helpers that probe a PHP interpreter, start child processes, search for ports and
 * choose a server command, against real processes, sockets and folders. Small shell scripts in
 * temporary folders stand in for interpreters that behave in a known way. Tests that start a
 * process declare an IoLoop first, so that it outlives the process handles using its context.
 * Output arrives on that loop's thread and is gathered in a Capture, which a test reads after
 * WaitFor has returned. What a child inherited is read from /proc while it runs. Results come back
 * as either a value or an error, while Kill and WaitForPort give back an error or nothing.
 */
#include "debugadapter/php_env.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "debugadapter/io_loop.h"
#include "debugadapter/process.h"
#include "test_util.h"

namespace phpq::debugadapter {
namespace {

using ::phpq::debugadapter::testing::Slurp;

using namespace std::chrono_literals;

// Collects a child's output from the I/O thread.
struct Capture {
  // Guards text, which the I/O thread extends while the test thread may be reading it.
  std::mutex mu;
  std::string text;
  // The returned function keeps a pointer to this object, so the Capture must stay in place and
  // outlive the last chunk of the process it is given to.
  OutputWriter Writer() {
    return [this](std::string_view chunk) {
      std::lock_guard lock(mu);
      text.append(chunk);
    };
  }
  // Hands out a copy made under the lock, so the caller can keep using it while more output
  // arrives.
  std::string Get() {
    std::lock_guard lock(mu);
    return text;
  }
};

TEST(PhpProbeTest, DebianPhpHasXdebugLoaded) {
  IoLoop io;
  // No interpreter is named here, so the probe picks its default, and the machine must have Xdebug
  // enabled for it.
  auto probe = ProbePhp(io.context(), "");
  ASSERT_TRUE(probe.has_value()) << probe.error().message;
  EXPECT_TRUE(probe->Loaded);
  EXPECT_FALSE(probe->Version.empty());
  EXPECT_FALSE(probe->ExtDir.empty());
  EXPECT_EQ(probe->ExtensionFile, "");  // loaded: not looked for
}

TEST(PhpProbeTest, PhpWithoutIniFindsTheExtensionFile) {
  IoLoop io;
  auto dir = testing::TempDir("probe");
  // The option -n makes PHP ignore its ini files, so an installed Xdebug is not loaded. The
  // wrapper passes the probe's own arguments on unchanged.
  testing::WriteFile(dir / "php-n", "#!/bin/sh\nexec php -n \"$@\"\n", true);
  testing::WriteFile(dir / "not-php", "#!/bin/sh\necho 'hello, not json'\n", true);
  testing::WriteFile(dir / "failing", "#!/bin/sh\nexit 4\n", true);

  auto bare = ProbePhp(io.context(), (dir / "php-n").string());
  ASSERT_TRUE(bare.has_value()) << bare.error().message;
  EXPECT_FALSE(bare->Loaded);
  EXPECT_EQ(bare->Version, "");
  // Compares just the file name, since the extension folder differs between PHP installations.
  EXPECT_EQ(std::filesystem::path(bare->ExtensionFile).filename(), "xdebug.so");

  auto other = ProbePhp(io.context(), (dir / "not-php").string());
  ASSERT_FALSE(other.has_value());
  // An interpreter that runs but answers nonsense must have its output quoted in the error, so a
  // user can see what was started.
  EXPECT_NE(other.error().message.find("hello, not json"), std::string::npos);
  auto failing = ProbePhp(io.context(), (dir / "failing").string());
  ASSERT_FALSE(failing.has_value());
  EXPECT_NE(failing.error().message.find("status 4"), std::string::npos);
  // A path that does not exist must come back as an error too, not as an empty probe result.
  auto missing = ProbePhp(io.context(), (dir / "nothing-here").string());
  EXPECT_FALSE(missing.has_value());
  std::filesystem::remove_all(dir);
}

TEST(ProcessTest, ChildGetsCleanDescriptorsSignalsAndEnvironment) {
  IoLoop io;
  // The test itself ignores SIGPIPE and blocks SIGUSR1; the child must not.
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t usr1;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  // The signal mask and ignored signals survive fork and exec, so both are set before the start. A
  // launcher that did not reset them would pass them on to the child.
  pthread_sigmask(SIG_BLOCK, &usr1, nullptr);
  int held = testing::ListenLoopback(0);  // a socket the child must not see
  // A is given twice, and the second part of the test checks that the later value is the one that
  // counts.
  auto child =
      StartProcess(io.context(), "sleep", {"30"}, "", {"A=1", "B=2", "A=3"}, nullptr, nullptr);
  // Restores the mask for the rest of the test program before the first assertion can leave the
  // function.
  pthread_sigmask(SIG_UNBLOCK, &usr1, nullptr);
  ASSERT_TRUE(child.has_value()) << child.error().message;
  // Looked at from outside, once the child runs its program.
  std::string proc = "/proc/" + std::to_string((*child)->pid());
  // Until exec has happened, /proc still describes the launcher's copy of this test. The name in
  // comm ends with a newline, so the comparison includes it. The wait lasts at most about 5 s.
  for (int i = 0; i < 500 && Slurp(proc + "/comm") != "sleep\n"; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  // The name changes a moment before exec closes the launcher's own pipe.
  std::vector<std::string> fds;
  // Looks again for about a second while there are no descriptors or more than three. A descriptor
  // that is really leaked, such as the held socket, stays in the list and fails the comparison
  // below.
  for (int i = 0; i < 100 && (fds.empty() || fds.size() > 3); ++i) {
    if (i > 0) std::this_thread::sleep_for(10ms);
    fds.clear();
    for (const auto& e : std::filesystem::directory_iterator(proc + "/fd")) {
      fds.push_back(e.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(fds.begin(), fds.end());
  }
  EXPECT_EQ(fds, (std::vector<std::string>{"0", "1", "2"}));
  EXPECT_EQ(std::filesystem::read_symlink(proc + "/fd/0"), "/dev/null");
  std::string status = Slurp(proc + "/status");
  // The masks are hexadecimal with bit n-1 for signal n. On common Linux machines a blocked
  // SIGUSR1 (10) would show as 200 at the end, and an ignored SIGPIPE (13) as 1000.
  EXPECT_NE(status.find("SigBlk:\t0000000000000000"), std::string::npos) << status;
  EXPECT_NE(status.find("SigIgn:\t0000000000000000"), std::string::npos) << status;
  (*child)->Kill();
  // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL is 9, so 137.
  EXPECT_EQ((*child)->WaitFor(10s), 128 + SIGKILL);
  ::close(held);

  // The child's environment, printed by the child itself: /proc/<pid>/environ
  // is not readable under every sandbox.
  Capture out;
  auto env =
      StartProcess(io.context(), "env", {}, "", {"A=1", "B=2", "A=3"}, out.Writer(), nullptr);
  ASSERT_TRUE(env.has_value()) << env.error().message;
  ASSERT_EQ((*env)->WaitFor(10s), 0);
  // The added newline lets the first line match a pattern that begins with one, so whole lines are
  // compared wherever they stand.
  std::string lines = "\n" + out.Get();
  EXPECT_NE(lines.find("\nA=3\n"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("\nA=1\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("\nB=2\n"), std::string::npos) << lines;
}

TEST(ProcessTest, ExitStatusKillAndEmptyCommand) {
  IoLoop io;
  Capture err;
  auto three = StartCommand(io.context(), "sh -c exit\\ 3", "", {}, nullptr, nullptr);
  ASSERT_TRUE(three.has_value());
  // The arguments are a list, so the shell receives its script as one word despite the spaces.
  // Just the error stream has a writer.
  auto exits = StartProcess(io.context(), "sh", {"-c", "echo oops >&2; exit 3"}, "", {}, nullptr,
                            err.Writer());
  ASSERT_TRUE(exits.has_value());
  EXPECT_EQ((*exits)->WaitFor(10s), 3);
  EXPECT_EQ(err.Get(), "oops\n");
  (*three)->WaitFor(10s);

  // Blanks before, between and after the words must not turn into empty arguments.
  auto sleeper = StartCommand(io.context(), "  sleep   30 ", "/", {}, nullptr, nullptr);
  ASSERT_TRUE(sleeper.has_value());
  EXPECT_FALSE((*sleeper)->Kill().has_value());
  EXPECT_EQ((*sleeper)->WaitFor(10s), 128 + SIGKILL);
  EXPECT_FALSE((*sleeper)->Kill().has_value());  // reaped: nothing is sent

  // A command of blanks has no program to run and must give an error instead of a process.
  auto empty = StartCommand(io.context(), "   ", "", {}, nullptr, nullptr);
  EXPECT_FALSE(empty.has_value());
  auto missing = StartCommand(io.context(), "no-such-program-here", "", {}, nullptr, nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_NE(missing.error().message.find("no-such-program-here"), std::string::npos);
}

TEST(ProcessTest, StartPhpPutsIniOptionsProgramAndArgumentsInOrder) {
  IoLoop io;
  auto dir = testing::TempDir("startphp");
  // Brackets around each argument show where it begins and ends, so an argument split at its space
  // would be noticed. The closing pwd shows the working folder.
  testing::WriteFile(dir / "fake-php", "#!/bin/sh\nfor a; do echo \"[$a]\"; done; pwd\n", true);
  Capture out;
  auto php = StartPhp(io.context(), (dir / "fake-php").string(), "/x/php.ini", {"-da=1", "-db=2"},
                      "prog.php", {"one", "two words"}, dir.string(), {}, out.Writer(), nullptr);
  ASSERT_TRUE(php.has_value());
  ASSERT_EQ((*php)->WaitFor(10s), 0);
  EXPECT_EQ(out.Get(), "[-c]\n[/x/php.ini]\n[-da=1]\n[-db=2]\n[prog.php]\n[one]\n[two words]\n" +
                           dir.string() + "\n");
  std::filesystem::remove_all(dir);
}

TEST(ProcessTest, MergeEnvironmentLastWins) {
  // Entries are matched by name across both lists: A becomes 5 and B becomes 3, while each name is
  // listed once.
  EXPECT_EQ(MergeEnvironment({"A=1", "B=2"}, {"B=3", "C=4", "A=5"}),
            (std::vector<std::string>{"A=5", "B=3", "C=4"}));
  // The name ends at the first equals sign. Both entries are therefore called X, and the later
  // one, with the value y=z, replaces the empty one.
  EXPECT_EQ(MergeEnvironment({}, {"X=", "X=y=z"}), (std::vector<std::string>{"X=y=z"}));
  EXPECT_EQ(SplitWords("  php  -S\t127.0.0.1:1 "),
            (std::vector<std::string>{"php", "-S", "127.0.0.1:1"}));
}

// Ports `base` .. `base` + 19 held by the test, or an empty list when one was taken.
std::vector<int> HoldPorts(int base, int count) {
  // Ordered by port: the descriptor at index i holds port base + i.
  std::vector<int> fds;
  for (int p = base; p < base + count; ++p) {
    int fd = testing::ListenLoopback(p);
    // Holds the whole range or nothing: the ports already taken are let go, so the caller can try
    // another base.
    if (fd < 0) {
      for (int f : fds) ::close(f);
      return {};
    }
    fds.push_back(fd);
  }
  return fds;
}

TEST(PortTest, FindFreePortSkipsHeldPortsAndGivesUpAfterTwenty) {
  std::vector<int> held;
  int base = 0;
  for (int attempt = 0; attempt < 20 && held.empty(); ++attempt) {
    // Bases lie between 20000 and 49999 and depend on the pid, which makes parallel runs unlikely
    // to collide. For pid 1000 and attempt 1 this is 20000 + 7097 = 27097.
    base = 20000 + (::getpid() * 7 + attempt * 97) % 30000;
    held = HoldPorts(base, kPortTries);
  }
  ASSERT_FALSE(held.empty());
  auto none = FindFreePort(base);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().message,
            "no free port from " + std::to_string(base) + " to " + std::to_string(base + 20));
  // Frees all ports but the first, so the search has to step over base and settle on base + 1.
  for (size_t i = 1; i < held.size(); ++i) ::close(held[i]);
  auto next = FindFreePort(base);
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(*next, base + 1);
  ::close(held[0]);
}

TEST(PortTest, WaitForPort) {
  int port = 0;
  int fd = testing::ListenLoopback(0, &port);
  ASSERT_GE(fd, 0);
  // No value means that something accepted on the port in time; a value is the error.
  EXPECT_FALSE(WaitForPort(port, 5s).has_value());
  ::close(fd);
  auto never = WaitForPort(port, 500ms);
  ASSERT_TRUE(never.has_value());
  EXPECT_TRUE(never->Is(base::ErrorKind::kTimeout));

  IoLoop io;
  // The command true ends at once. Given that process, WaitForPort must report its end as the
  // reason, not a timeout.
  auto gone = StartCommand(io.context(), "true", "", {}, nullptr, nullptr);
  ASSERT_TRUE(gone.has_value());
  (*gone)->WaitFor(10s);
  auto ended = WaitForPort(port, 10s, gone->get());
  ASSERT_TRUE(ended.has_value());
  EXPECT_NE(ended->message.find("the server ended"), std::string::npos);
}

TEST(PhpEnvTest, ServerCommandPicksByProject) {
  auto dir = testing::TempDir("server");
  auto laravel = dir / "laravel", symfony = dir / "symfony", plain = dir / "plain",
       routed = dir / "routed", empty = dir / "empty";
  testing::WriteFile(laravel / "artisan", "");
  testing::WriteFile(symfony / "bin/console", "");
  std::filesystem::create_directories(symfony / "public");
  std::filesystem::create_directories(plain / "web");
  testing::WriteFile(routed / "public/router.php", "");
  std::filesystem::create_directories(empty);
  // The columns are interpreter, project folder, document root, expected command and expected
  // served folder. An artisan file selects Laravel's own server; otherwise php -S is used, with -t
  // when a root is given or a public folder exists, and with router.php appended if the public
  // folder has one. An empty interpreter becomes php.
  struct Case {
    std::string php, dir, root, command, served;
  } cases[] = {
      {"", laravel, "", "php artisan serve --host=127.0.0.1 --port=8100", "public"},
      {"php8", symfony, "", "php8 -S 127.0.0.1:8100 -t " + (symfony / "public").string(), "public"},
      {"", plain, "web", "php -S 127.0.0.1:8100 -t " + (plain / "web").string(), "web"},
      {"", routed, "",
       "php -S 127.0.0.1:8100 -t " + (routed / "public").string() + " " +
           (routed / "public/router.php").string(),
       "public"},
      {"", empty, "", "php -S 127.0.0.1:8100", "."},
  };
  for (const auto& c : cases) {
    auto [command, served] = ServerCommand(c.php, c.dir, c.root, 8100);
    EXPECT_EQ(command, c.command) << c.dir;
    EXPECT_EQ(served, c.served) << c.dir;
  }
  std::filesystem::remove_all(dir);
}

TEST(PhpEnvTest, FindExtensionAndFileKinds) {
  auto dir = testing::TempDir("ext");
  testing::WriteFile(dir / "named/xdebug.so", "");
  testing::WriteFile(dir / "named/php_xdebug.so", "");
  testing::WriteFile(dir / "pattern/xdebug-3.2.so", "");
  testing::WriteFile(dir / "pattern/xdebug-3.1.so", "");
  std::filesystem::create_directories(dir / "none");
  // The plain name xdebug.so is preferred over another candidate in the same folder.
  EXPECT_EQ(FindExtension((dir / "named").string()), (dir / "named/xdebug.so").string());
  // Without the plain name, 3.1 must win over 3.2 although it was written second, so the choice
  // does not rest on the order of creation.
  EXPECT_EQ(FindExtension((dir / "pattern").string()), (dir / "pattern/xdebug-3.1.so").string());
  EXPECT_EQ(FindExtension((dir / "none").string()), "");
  // A missing folder gives the same empty answer as a folder without the extension.
  EXPECT_EQ(FindExtension((dir / "missing").string()), "");
  EXPECT_TRUE(IsFile((dir / "named/xdebug.so").string()));
  // The path exists but is a folder, so existence alone is not enough for IsFile.
  EXPECT_FALSE(IsFile((dir / "named").string()));
  EXPECT_TRUE(IsDir((dir / "named").string()));
  EXPECT_FALSE(IsDir((dir / "missing").string()));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace phpq::debugadapter
