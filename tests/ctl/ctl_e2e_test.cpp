// qx-zenk-ctl against qx-zenk-sim processes on pseudo-terminals: the commands a script runs, and
// the faults it meets.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pty.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "ctl_process.h"
#include "tiny_terminal.h"

namespace qx::ctltest {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// A receiver whose every setting differs from the simulator's power-up values.
std::vector<std::string> changedReceiver() {
  // The names are the receiver's command words, and the values are what the simulator stores. The
  // doubled backslashes hand the simulator escapes such as \x01 and \r, which give DisplayOn raw
  // bytes, among them a comma and a carriage return. DisplaySet's E is what read later prints as
  // "Projector Parity = Even".
  return {"--set", "Input=Hdmi2",
          "--set", "InputPrefer=3",
          "--set", "Output=4",
          "--set", "Aspect=16:9",
          "--set", "OverscanEn=Yes",
          "--set", "OverscanH=12",
          "--set", "OverscanV=7",
          "--set", "BaudrateTx=9600",
          "--set", "DisplayMode=AVSW",
          "--set", "Display=Off",
          "--set", "HdcpInput=NotHDCP",
          "--set", "AutoOff=300",
          "--set", "AudioEn=Off",
          "--set", "AudioHdmi=Off",
          "--set", "AudioLR=Off",
          "--set", "PictureBri=70",
          "--set", "PictureCon=30",
          "--set", "PictureSat=0",
          "--set", "PictureHue=100",
          "--set", "PictureSha=11",
          "--set", "ProjSW=15",
          "--set", "AutoDispOn=On",
          "--set", "AutoDispOff=On",
          "--set", "DisplaySet=19200,7,E,2",
          "--set", "DisplayOn=PJ\\x01,]$\\rON\\r",
          "--set", "DisplayOff=\\x02\\x00OFF\\x03"};
}

// Copies one receiver's settings to another through a text file, then reads the second receiver
// again and compares the whole output with the first read.
TEST(Ctl, ReadApplyReadMakesTwoReceiversEqual) {
  TempDir dir;
  Sim a(dir.path(), "a", changedReceiver());
  Sim b(dir.path(), "b");
  const CtlRun read_a = ctl(dir.path(), {"read", "--port", a.device()});
  ASSERT_EQ(read_a.exit, 0) << read_a.err;
  EXPECT_THAT(read_a.out, HasSubstr("\nAspect = 16:9 TV\n"));
  EXPECT_THAT(read_a.out, HasSubstr("\nInput Source = Hdmi2\n"));
  EXPECT_THAT(read_a.out, HasSubstr("\nProjector Parity = Even\n"));
  // A command holding a comma and the terminator itself is taken by its count.
  EXPECT_THAT(read_a.out, HasSubstr("\nProjector Display On = 50 4A 01 2C 5D 24 0D 4F 4E 0D\n"));
  const CtlRun read_b = ctl(dir.path(), {"read", "--port", b.device()});
  ASSERT_EQ(read_b.exit, 0) << read_b.err;
  // The two reads must differ before the apply, or the final equality would prove nothing.
  ASSERT_NE(read_a.out, read_b.out);

  writeFile(dir.path() / "a.txt", read_a.out);
  const CtlRun apply =
      ctl(dir.path(), {"apply", (dir.path() / "a.txt").string(), "-p", b.device()});
  EXPECT_EQ(apply.exit, 0) << apply.out << apply.err;
  EXPECT_THAT(apply.out, HasSubstr("29 settings applied and verified"));

  const CtlRun again = ctl(dir.path(), {"read", "--port", b.device()});
  ASSERT_EQ(again.exit, 0) << again.err;
  // After the apply, b reports exactly what a did, line for line.
  EXPECT_EQ(again.out, read_a.out);

  // The lines went out as the window sends them.
  const auto lines = b.lines();
  // Matches whole lines among those the simulator logged, each ending in "$" and a carriage
  // return.
  const auto sent = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(sent("WP_Aspect[16:9]$\r"));
  EXPECT_TRUE(sent("WP_AutoOff[300]$\r"));
  EXPECT_TRUE(sent("WP_Output[4]$\r"));
  EXPECT_TRUE(sent("WP_DisplaySet[19200,7,E,2]$\r"));
  // The explicit length of 25 keeps the embedded zero byte, which would otherwise end the string
  // early. The 6 after the bracket is the byte count of the six command bytes that follow.
  EXPECT_TRUE(sent(std::string("WP_DisplayOff[6,\x02\0OFF\x03]$\r", 25)));

  // The same settings as JSON, and JSON back in.
  const CtlRun json = ctl(dir.path(), {"read", "--json", "--port", b.device()});
  ASSERT_EQ(json.exit, 0) << json.err;
  // JSON carries the display text ("16:9 TV"), not the stored word value "16:9" that was set.
  EXPECT_THAT(json.out, HasSubstr("\"Aspect\": \"16:9 TV\""));
  // c is a fresh simulator, so this only shows that JSON output is accepted as apply input; the
  // exit code is all that is checked.
  Sim c(dir.path(), "c");
  writeFile(dir.path() / "b.json", json.out);
  const CtlRun from_json =
      ctl(dir.path(), {"apply", (dir.path() / "b.json").string(), "-p", c.device()});
  EXPECT_EQ(from_json.exit, 0) << from_json.out << from_json.err;
}

TEST(Ctl, SetThatTheReceiverDoesNotKeepFailsVerification) {
  TempDir dir;
  Sim sim(dir.path(), "sim", {"--unstored-word", "Aspect"});
  // The lower-case "overscan h%" is accepted and reported under the name "Overscan H%".
  const CtlRun r = ctl(dir.path(), {"set", "Aspect=4:3 TV", "overscan h%=20", "-p", sim.device()});
  // Exit 1 means that every line was sent but verification found a difference.
  EXPECT_EQ(r.exit, 1) << r.err;
  EXPECT_THAT(r.out, HasSubstr("Aspect: sent \"4:3 TV\", the receiver reports \"Full\""));
  EXPECT_THAT(r.out, HasSubstr("Overscan H%: changed from \"0\" to \"20\""));
  // A setting that held is reported as a change, never as a mismatch.
  EXPECT_THAT(r.out, Not(HasSubstr("Overscan H%: sent")));
  EXPECT_THAT(r.err, HasSubstr("1 of 2 settings differ"));

  // A slow receiver's echo of a setting sent without waiting carries the value sent: it must not
  // pass for the answer to the verifying query.
  Sim slow(dir.path(), "slow", {"--unstored-word", "OverscanH", "--latency", "150"});
  const CtlRun late = ctl(dir.path(), {"set", "Overscan H%=20", "-p", slow.device()});
  EXPECT_EQ(late.exit, 1) << late.err;
  // The verifying query gets the stored "0", not the late echo of "20".
  EXPECT_THAT(late.out, HasSubstr("Overscan H%: sent \"20\", the receiver reports \"0\""));
}

// One failure scenario: the simulator's options, the tool's arguments, and the exit code and
// stderr text it must produce.
struct FaultCase {
  const char* name;
  std::vector<std::string> sim_args;
  std::vector<std::string> ctl_args;
  int exit;
  const char* err;
};

// Exit 4 is used for faults on the receiver's side (no reply, answer to another word), and exit 3
// for a device that does not exist.
TEST(Ctl, FaultsEndWithTheirCodeAndAReason) {
  const std::vector<FaultCase> cases = {
      {"silent receiver", {"--silent"}, {"read"}, 4, "no reply to WP_IdentifyTx[?"},
      {"silent on one word",
       {"--silent-word", "Aspect"},
       {"set", "Aspect=Full"},
       4,
       "no reply to WP_Aspect[?"},
      {"wrong word", {"--wrong-word"}, {"info"}, 4, "was for another command: \"WP_Aspect["},
      {"missing port",
       {},
       {"info", "--port", "/dev/qx-no-such-tty"},
       3,
       "the device does not exist"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    Sim sim(dir.path(), "sim", c.sim_args);
    std::vector<std::string> args = c.ctl_args;
    // Every case gets a short timeout and the simulator's port.
    args.insert(args.end(), {"--timeout", "400", "--port", sim.device()});
    // For the missing-port case, the trailing "--port" and the simulator's device are dropped, so
    // the only port left is the nonexistent one in ctl_args.
    if (c.exit == 3) args.resize(args.size() - 2);
    const CtlRun r = ctl(dir.path(), args);
    EXPECT_EQ(r.exit, c.exit) << r.out << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.err));
  }
}

TEST(Ctl, HangUpInTheMiddleOfAnApplyReportsWhatWasApplied) {
  TempDir dir;
  // The first read is lines 1 to 6 (the identify query, then the five settings); with --all
  // every setting is sent, in the settings table's order, from line 7. The receiver answers
  // lines up to 9 and hangs up.
  Sim sim(dir.path(), "sim", {"--hang-up-after", "9"});
  // The existing comment's count of six read lines is one identify query plus the five settings
  // this file names.
  writeFile(dir.path() / "s.txt",
            "Input Source = Vga\nAspect = Keep Ratio\nOverscan Enable = Yes\n"
            "Display Mode = AV SW\nDisplay HDCP = Auto\n");
  const CtlRun r =
      ctl(dir.path(), {"apply", "--all", (dir.path() / "s.txt").string(), "-p", sim.device()});
  // A hang-up ends the run with the same exit code as the other receiver faults, and the output
  // splits the file's five settings into those confirmed and those not.
  EXPECT_EQ(r.exit, 4) << r.out << r.err;
  EXPECT_THAT(r.out, HasSubstr("Applied: Aspect, Overscan Enable, Display Mode\n"));
  EXPECT_THAT(r.out, HasSubstr("Not applied: Input Source, Display HDCP\n"));
  EXPECT_THAT(r.err, HasSubstr("Input Source"));
}

TEST(Ctl, RefusedFileNamesItsLinesAndSendsNothing) {
  TempDir dir;
  Sim sim(dir.path(), "sim");
  writeFile(dir.path() / "bad.txt",
            "# commissioning\nAspect = Full\nContrasst = 50\nHue = 101\nAspect = 4:3 TV\n"
            "Projector Parity = Odd\nProjector Display On = 5G\n");
  const CtlRun r =
      ctl(dir.path(), {"apply", (dir.path() / "bad.txt").string(), "-p", sim.device(), "--trace"});
  EXPECT_EQ(r.exit, 2);
  const std::string f = (dir.path() / "bad.txt").string();
  EXPECT_THAT(r.err, HasSubstr(f + ":3: unknown setting \"Contrasst\""));
  EXPECT_THAT(r.err, HasSubstr(f + ":4: Hue: \"101\" is not one of its values"));
  EXPECT_THAT(r.err, HasSubstr(f + ":5: Aspect is given twice (first on line 2)"));
  // Projector Parity alone is refused, because the port settings can only be sent as a group.
  EXPECT_THAT(r.err, HasSubstr(f + ":6: the projector port settings are sent together"));
  EXPECT_THAT(r.err, HasSubstr(f + ":7: Projector Display On: \"5G\" is not a byte string"));
  // --trace marks each sent line with " > " (see the info test below), so its absence with tracing
  // on shows nothing went out.
  EXPECT_THAT(r.err, Not(HasSubstr(" > ")));  // no trace line: nothing sent
  EXPECT_TRUE(sim.lines().empty());
}

TEST(Ctl, DryRunPrintsTheLinesAndSendsNothing) {
  TempDir dir;
  Sim sim(dir.path(), "sim");
  const CtlRun r =
      ctl(dir.path(), {"set", "Auto Off=60", "Brightness=5", "--dry-run", "-p", sim.device()});
  EXPECT_EQ(r.exit, 0) << r.err;
  // All the setting lines come first, then one verifying query per setting, with the carriage
  // return shown as <CR>.
  EXPECT_EQ(r.out,
            "WP_AutoOff[60]$<CR>\nWP_PictureBri[5]$<CR>\n"
            "WP_AutoOff[?]$<CR>\nWP_PictureBri[?]$<CR>\n");
  EXPECT_TRUE(sim.lines().empty());
}

TEST(Ctl, SeveralPortsAtOnce) {
  TempDir dir;
  std::vector<std::unique_ptr<Sim>> sims;
  for (int i = 0; i < 3; ++i)
    sims.push_back(std::make_unique<Sim>(dir.path(), "s" + std::to_string(i)));
  Sim silent(dir.path(), "silent", {"--silent"});
  std::vector<std::string> args = {"set", "Aspect=16:10 TV", "ProjSW Mode=300"};
  for (const auto& s : sims) args.insert(args.end(), {"--port", s->device()});
  const CtlRun ok = ctl(dir.path(), args);
  EXPECT_EQ(ok.exit, 0) << ok.err;
  // The per-port summary goes to stderr, and each port's own result goes to stdout.
  EXPECT_THAT(ok.err, HasSubstr("3 ports: 3 done, 0 failed"));
  for (const auto& s : sims) {
    EXPECT_THAT(ok.out, HasSubstr(s->device() + ": 2 settings applied and verified"));
    const CtlRun read = ctl(dir.path(), {"read", "-p", s->device()});
    EXPECT_EQ(read.exit, 0) << read.err;
    EXPECT_THAT(read.out, HasSubstr("\nAspect = 16:10 TV\n"));
    EXPECT_THAT(read.out, HasSubstr("\nProjSW Mode (sec.) = 300\n"));
  }

  // A fourth, silent port is added to the same three.
  args.insert(args.end(), {"--port", silent.device()});
  const CtlRun one_silent = ctl(dir.path(), args);
  // One failed port makes the whole run exit 4, even though the other three succeed.
  EXPECT_EQ(one_silent.exit, 4);
  // The silent port fails at the read that comes before any setting is sent.
  EXPECT_THAT(one_silent.err,
              HasSubstr(silent.device() + ": failed: reading the receiver first: no reply"));
  EXPECT_THAT(one_silent.err, HasSubstr("4 ports: 3 done, 1 failed"));
}

// qx-zenk-ctl with its standard error on a terminal (a pseudo-terminal of the test's) and its
// standard output in a file: what it wrote there, and every byte the terminal was shown.
struct TerminalRun {
  // Stays -1 when openpty fails or the child does not exit normally.
  int exit = -1;
  std::string out, shown;
};
TerminalRun ctlOnTerminal(const fs::path& dir, std::vector<std::string> args) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_row = 24;
  size.ws_col = 100;
  // The pseudo-terminal is given a 24 by 100 window size.
  if (::openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  // execv does not search PATH, so argv[0] is the tool's full path.
  args.insert(args.begin(), QX_CTL_PATH);
  const fs::path out = dir / "terminal.out";
  // Flushing before fork keeps buffered test output from being written twice, once by each
  // process.
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(master);
    ::dup2(slave, STDERR_FILENO);
    // Only stderr goes to the terminal; stdout goes to a file. Exit 126 marks a file that could
    // not be opened.
    if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(slave);
  // Filled by the reader thread and by the parent once the child has been waited for.
  TerminalRun r;
  // The terminal is read as it fills (its buffer is small); the read ends when the program's end
  // closes the last writer.
  std::thread reader([&r, master] {
    char buf[4096];
    // The loop ends when read returns 0 or fails, which happens once no writer holds the slave
    // side.
    for (ssize_t n; (n = ::read(master, buf, sizeof buf)) > 0;) r.shown.append(buf, n);
  });
  int st = 0;
  ::waitpid(pid, &st, 0);
  // The reader is joined before the master is closed, so it never reads a closed descriptor.
  reader.join();
  ::close(master);
  // A child ended by a signal leaves exit at -1.
  r.exit = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  r.out = readFile(out);
  return r;
}

TEST(Ctl, ProgressLinesShowOnATerminalOnlyAndVanish) {
  TempDir dir;
  Sim a(dir.path(), "a", {"--latency", "2"});
  Sim b(dir.path(), "b", {"--latency", "2"});
  const std::vector<std::string> args = {"read", "-p", a.device(), "-p", b.device()};
  const TerminalRun on = ctlOnTerminal(dir.path(), args);
  ASSERT_EQ(on.exit, 0) << on.shown;
  // The raw bytes shown contain each port's progress line.
  for (const Sim* s : {&a, &b}) EXPECT_THAT(on.shown, HasSubstr(s->device() + ": reading 29/29"));
  // Replaying the bytes on a small terminal model shows what is left on screen after the progress
  // lines were erased.
  TinyTerminal screen;
  screen.feed(on.shown);
  EXPECT_THAT(screen.screen(),
              ::testing::UnorderedElementsAre(a.device() + ": done", b.device() + ": done",
                                              "2 ports: 2 done, 0 failed"))
      << "the progress lines are gone; the outcomes stay";

  const CtlRun redirected = ctl(dir.path(), args);
  ASSERT_EQ(redirected.exit, 0) << redirected.err;
  // Stdout is the same whether or not stderr is a terminal.
  EXPECT_EQ(redirected.out, on.out);
  EXPECT_THAT(redirected.err, Not(HasSubstr("reading")));
  // With stderr redirected, neither progress lines nor escape sequences are written.
  EXPECT_THAT(redirected.err, Not(HasSubstr("\x1b")));
}

TEST(Ctl, InfoAndKeys) {
  TempDir dir;
  // COMn as the window finds it: here a link in the program directory of a build tree.
  const std::string com = "COM" + std::to_string(9000 + ::getpid() % 999);
  // The link is placed beside the tool's binary.
  const fs::path link = fs::path(QX_CTL_PATH).parent_path() / com;
  Sim sim(dir.path(), "sim", {"--set", "Info=2.01", "--link", link.string()});
  const CtlRun by_com = ctl(dir.path(), {"info", "-p", com});
  EXPECT_EQ(by_com.exit, 0) << by_com.err;
  EXPECT_THAT(by_com.out, HasSubstr("Receiver firmware: 2.01\n"));
  const CtlRun ports = ctl(dir.path(), {"ports"});
  EXPECT_EQ(ports.exit, 0) << ports.err;
  // ports lists the COM name, the link path and the device the link points to.
  EXPECT_THAT(ports.out, HasSubstr("  " + com + "  " + link.string() + " -> " + sim.device()));

  const CtlRun info = ctl(dir.path(), {"info", "-p", sim.device(), "--trace"});
  EXPECT_EQ(info.exit, 0) << info.err;
  // The trace goes to stderr only, so stdout holds exactly the two firmware lines. The
  // transmitter's 1.02 is the simulator's own value, since it is not set here.
  EXPECT_EQ(info.out, "Receiver firmware: 2.01\nTransmitter firmware: 1.02\n");
  EXPECT_THAT(info.err, HasSubstr(" > WP_Info[?]$<CR>"));
  EXPECT_THAT(info.err, HasSubstr(" < WP_Info[2.01]$<CR>"));
  const CtlRun key = ctl(dir.path(), {"key", "plus", "--repeat", "3", "-p", sim.device()});
  EXPECT_EQ(key.exit, 0) << key.err;
  const auto lines = sim.lines();
  // --repeat 3 sends the key line three times, with empty brackets.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "WP_KeyPlus[]$\r"), 3);
}

TEST(Ctl, EveryCommandHasItsOwnHelp) {
  TempDir dir;
  // The usage names the program by its file name, however it was called (here by a full path).
  const CtlRun general = ctl(dir.path(), {"--help"});
  EXPECT_EQ(general.exit, 0) << general.err;
  EXPECT_THAT(general.out, StartsWith("Usage: qx-zenk-ctl [options] command"));
  EXPECT_THAT(general.out, Not(HasSubstr("--repeat")));
  struct Case {
    std::string command;
    std::string usage;  // after "Usage: qx-zenk-ctl [options] "
    bool repeat;        // whether --repeat is among its options
  };
  const std::vector<Case> cases = {
      {"ports", "ports\n", false},
      {"info", "info\n", false},
      {"read", "read\n", false},
      {"apply", "apply FILE\n", false},
      {"set", "set NAME=VALUE...\n", false},
      {"key", "key menu|minus|plus\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    // The general help lists each command on an indented line of its own.
    EXPECT_THAT(general.out, HasSubstr("\n  " + c.command));
    const CtlRun own = ctl(dir.path(), {c.command, "--help"});
    EXPECT_EQ(own.exit, 0) << own.err;
    EXPECT_THAT(own.out, StartsWith("Usage: qx-zenk-ctl [options] " + c.usage));
    EXPECT_THAT(own.out, HasSubstr("--port <P>"));
    // --repeat is listed only where the command accepts it: only key does.
    EXPECT_EQ(own.out.find("--repeat") != std::string::npos, c.repeat);
    const CtlRun by_help = ctl(dir.path(), {"help", c.command});
    EXPECT_EQ(by_help.exit, 0) << by_help.err;
    // "help X" prints exactly what "X --help" does.
    EXPECT_EQ(by_help.out, own.out);
  }
  const CtlRun unknown = ctl(dir.path(), {"help", "reed"});
  // A misspelt command is a usage error, which exits 2.
  EXPECT_EQ(unknown.exit, 2);
  EXPECT_THAT(unknown.err, HasSubstr("unknown command \"reed\""));
  // A command's own option is refused for the others.
  const CtlRun misplaced = ctl(dir.path(), {"info", "--repeat", "2", "--dry-run"});
  EXPECT_EQ(misplaced.exit, 2);
  EXPECT_THAT(misplaced.err, HasSubstr("--repeat is an option of key"));
}

// Configuration as configuration management wants it: check writes nothing, apply sends only
// what differs, the same apply twice changes nothing the second time.
TEST(Ctl, CheckApplyApplyAgain) {
  TempDir dir;
  Sim sim(dir.path(), "sim");
  writeFile(dir.path() / "room.txt", "Aspect = 16:9 TV\nAuto Off = 60\nBrightness = 5\n");
  const std::string file = (dir.path() / "room.txt").string();
  const CtlRun check = ctl(dir.path(), {"check", file, "-p", sim.device()});
  // check exits 5 when the receiver differs from the file.
  EXPECT_EQ(check.exit, 5) << check.err;
  EXPECT_THAT(check.out, HasSubstr("Aspect: the receiver has \"Full\", wanted \"16:9 TV\""));
  // Every line check sent is a query, recognised by "?]$".
  for (const std::string& line : sim.lines())
    EXPECT_NE(line.find("?]$"), std::string::npos) << "check only queries: " << line;

  const CtlRun first = ctl(dir.path(), {"apply", file, "--json", "-p", sim.device()});
  EXPECT_EQ(first.exit, 0) << first.err;
  EXPECT_THAT(first.out, HasSubstr("\"changed\": true"));
  EXPECT_THAT(first.out, HasSubstr("\"state\": \"changed\""));
  // The count marks where the second apply's lines start.
  const std::size_t sent_before = sim.lines().size();
  const CtlRun again = ctl(dir.path(), {"apply", file, "-p", sim.device()});
  EXPECT_EQ(again.exit, 0) << again.err;
  EXPECT_THAT(again.out, HasSubstr("changed: no\n"));
  const auto lines = sim.lines();
  for (std::size_t i = sent_before; i < lines.size(); ++i)
    EXPECT_NE(lines[i].find("?]$"), std::string::npos) << "sent again: " << lines[i];
  // Once the file's values are in place, check exits 0.
  EXPECT_EQ(ctl(dir.path(), {"check", file, "-p", sim.device()}).exit, 0);
}

// What a file brings is taken with care: a byte order mark is no part of the first name, control
// bytes are shown escaped, a huge file is refused unread, and a file of faults names at most 20.
TEST(Ctl, InputHygiene) {
  TempDir dir;
  Sim sim(dir.path(), "sim");
  struct Case {
    const char* name;
    std::string contents;
    int exit;
    std::vector<std::string> err_has;
    std::size_t max_err_lines = 100;
  };
  std::string many;
  // 5000 faulty lines; "and 4980 more" follows from 5000 − 20, which shows only 20 are named.
  // Allowing 23 lines leaves room for those 20 and a few lines around them.
  for (int i = 0; i < 5000; ++i) many += "Bogus" + std::to_string(i) + " = 1\n";
  const std::vector<Case> cases = {
      {"byte order mark",
       "\xEF\xBB\xBF"
       "Aspect = 16:9 TV\n",
       0,
       {}},
      {"control bytes", "Aspect = \x1B[31mX\x07\n", 2, {"\\x1B[31mX\\x07"}},
      {"larger than 1 MiB", std::string(1100000, '#'), 2, {"larger than 1 MiB"}},
      {"many faults", many, 2, {"and 4980 more"}, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(dir.path() / "in.txt", c.contents);
    const CtlRun r =
        ctl(dir.path(), {"apply", (dir.path() / "in.txt").string(), "-p", sim.device()});
    EXPECT_EQ(r.exit, c.exit) << r.err;
    for (const auto& s : c.err_has) EXPECT_THAT(r.err, HasSubstr(s));
    // In every case, no raw escape byte reaches stderr; control bytes appear only escaped.
    EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << "no raw control byte on the terminal";
    EXPECT_LE(static_cast<std::size_t>(std::count(r.err.begin(), r.err.end(), '\n')),
              c.max_err_lines);
  }
  // A refused file with --json: an error object on standard output.
  writeFile(dir.path() / "in.txt", "Nope = 1\n");
  const CtlRun json =
      ctl(dir.path(), {"apply", (dir.path() / "in.txt").string(), "--json", "-p", sim.device()});
  EXPECT_EQ(json.exit, 2);
  // With --json, the refusal is an error object on stdout, not only text on stderr.
  EXPECT_THAT(json.out, HasSubstr("\"error\""));
  EXPECT_THAT(json.out, HasSubstr("unknown setting"));
}

TEST(Ctl, OutputThatCannotBeWrittenIsAnError) {
  TempDir dir;
  Sim sim(dir.path(), "sim");
  // With stdout on /dev/full, where every write fails for lack of space, the failure to write the
  // output gives exit 6.
  const CtlRun r = ctl(dir.path(), {"read", "-p", sim.device()}, {}, "/dev/full");
  EXPECT_EQ(r.exit, 6);
  EXPECT_THAT(r.err, HasSubstr("could not be written"));
}

// read --json of several ports goes back in through apply, each port taking its own; JSON
// numbers are numbers.
TEST(Ctl, JsonOfSeveralPortsRoundTrips) {
  TempDir dir;
  Sim a(dir.path(), "a"), b(dir.path(), "b"), c(dir.path(), "c");
  // b is set to 4:3 first so that a and b differ in the JSON that is read.
  ASSERT_EQ(ctl(dir.path(), {"set", "Aspect=4:3 TV", "-p", b.device()}).exit, 0);
  const CtlRun read = ctl(dir.path(), {"read", "--json", "-p", a.device(), "-p", b.device()});
  ASSERT_EQ(read.exit, 0) << read.err;
  writeFile(dir.path() / "two.json", read.out);
  // b is set back to Full, so the apply has something to change on b.
  ASSERT_EQ(ctl(dir.path(), {"set", "Aspect=Full", "-p", b.device()}).exit, 0);
  const CtlRun apply = ctl(dir.path(), {"apply", (dir.path() / "two.json").string(), "-p",
                                        a.device(), "-p", b.device()});
  EXPECT_EQ(apply.exit, 0) << apply.err;
  // b took its own 4:3 from the file, not a's value.
  EXPECT_THAT(ctl(dir.path(), {"read", "-p", b.device()}).out, HasSubstr("\nAspect = 4:3 TV\n"));
  // A port the file has nothing for is refused for that port alone.
  const CtlRun other =
      ctl(dir.path(), {"apply", (dir.path() / "two.json").string(), "-p", c.device()});
  // A port the file has no settings for is refused with exit 2.
  EXPECT_EQ(other.exit, 2);
  EXPECT_THAT(other.err, HasSubstr("no settings for port"));

  // Plain JSON numbers are accepted as values.
  writeFile(dir.path() / "n.json", "{\"Auto Off\": 60, \"Brightness\": 5}");
  EXPECT_EQ(ctl(dir.path(), {"apply", (dir.path() / "n.json").string(), "-p", c.device()}).exit, 0);
}

// A fleet from a file of ports with room labels: results carry the labels, and read -o writes one
// settings file per port that apply takes back.
TEST(Ctl, PortsFileWithLabelsAndOneFilePerPort) {
  TempDir dir;
  Sim a(dir.path(), "a"), b(dir.path(), "b");
  writeFile(dir.path() / "ports.txt",
            "# the second floor\n" + a.device() + " room-2.14\n\n" + b.device() + "  # spare\n");
  const fs::path out = dir.path() / "out";
  fs::create_directory(out);
  const CtlRun r =
      ctl(dir.path(), {"--ports", (dir.path() / "ports.txt").string(), "read", "-o", out.string()});
  EXPECT_EQ(r.exit, 0) << r.err;
  // The output file is named after the label.
  EXPECT_THAT(r.out, HasSubstr("room-2.14: written to " + (out / "room-2.14.txt").string()));
  EXPECT_THAT(r.err, HasSubstr("room-2.14: done"));
  const std::string settings = readFile(out / "room-2.14.txt");
  EXPECT_THAT(settings, HasSubstr("\nAspect = Full\n"));
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(out)) {
    EXPECT_EQ(e.path().extension(), ".txt") << "no temporary file is left";
    ++files;
  }
  // Exactly two .txt files are left, one per port, and nothing else.
  EXPECT_EQ(files, 2u);
  // a's file checked against b exits 0, as both still hold the simulator's power-up values.
  const CtlRun check =
      ctl(dir.path(), {"check", (out / "room-2.14.txt").string(), "-p", b.device()});
  EXPECT_EQ(check.exit, 0) << check.out << check.err;

  writeFile(dir.path() / "bad.txt", a.device() + " one two\n");
  // A line with two words after the device is refused with exit 2.
  EXPECT_EQ(ctl(dir.path(), {"--ports", (dir.path() / "bad.txt").string(), "info"}).exit, 2);
}

// probe finds exactly the ports where a receiver answers, with its firmware, and says why the
// others did not; it only queries.
TEST(Ctl, ProbeFindsTheReceivers) {
  TempDir dir;
  Sim a(dir.path(), "a"), b(dir.path(), "b"), silent(dir.path(), "silent", {"--silent"}),
      garbage(dir.path(), "garbage", {"--wrong-word", "--garbage", "~~"});
  const CtlRun r =
      ctl(dir.path(), {"probe", "--json", "--timeout", "300", "-p", a.device(), "-p", b.device(),
                       "-p", silent.device(), "-p", garbage.device(), "-p", "/dev/qx-no-such-tty"});
  // probe exits 0 when receivers answered, even though other ports failed.
  EXPECT_EQ(r.exit, 0) << r.err;  // receivers answered; the missing device is said on stderr
  std::size_t receivers = 0;
  // Counts each occurrence, starting every search one past the last match.
  for (std::size_t at = r.out.find("\"receiver\": true"); at != std::string::npos;
       at = r.out.find("\"receiver\": true", at + 1))
    ++receivers;
  EXPECT_EQ(receivers, 2u) << r.out;
  // 1.05 is the simulator's own receiver firmware, since it is not set here.
  EXPECT_THAT(r.out, HasSubstr("\"receiver_firmware\": \"1.05\""));
  EXPECT_THAT(r.out, HasSubstr("no reply to the receiver firmware query"));
  EXPECT_THAT(r.err, HasSubstr("/dev/qx-no-such-tty: failed: cannot open"));
  // Every line any simulator logged is a query.
  for (const Sim* s : {&a, &b, &silent, &garbage})
    for (const std::string& line : s->lines())
      EXPECT_NE(line.find("?]$"), std::string::npos) << "probe only queries: " << line;
}

}  // namespace
}  // namespace qx::ctltest
