// The settings text of qx-zenk-ctl and the reply framing it shares with the window.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "ctl/ports.h"
#include "ctl/progress.h"
#include "ctl/settings_file.h"
#include "ctl_sources.h"
#include "link/reply_frame.h"
#include "tiny_terminal.h"

namespace qx::ctl {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// ReplyFrameLength ends a reply at the first "]$" plus CR. CountedReplyFrameLength first honours a
// leading count. Each one gives no value while the frame is incomplete.
TEST(CtlFrame, RepliesEndAtTheTerminatorOrTheirCount) {
  struct Case {
    std::string received;
    std::optional<std::size_t> plain, counted;
  };
  const std::string on = "WP_DisplayOn[";
  // `on` is 13 characters long. For on + "4,]$\rA]$\r", the first terminator ends at 18, but the
  // count of 4 takes "]$\rA" as data, so the counted frame ends at 13 + 2 + 4 + 3 = 22.
  const std::vector<Case> cases = {
      {"", std::nullopt, std::nullopt},
      {"WP_Aspect[Full]$", std::nullopt, std::nullopt},
      {"WP_Aspect[Full]$\rWP_", 17, 17},
      // The count decides: the command holds "]$" + CR.
      {on + "4,]$\rA]$\r", 18, 22},
      {on + "4,]$\r", 18, std::nullopt},  // the count's bytes have not all come
      {on + "2,AB]$\r", 20, 20},
      {on + "0,]$\r", 18, 18},
      {on + "9,AB]$\r", 20, std::nullopt},  // a count beyond what came: wait (or time out)
      {on + "x]$\r", 17, 17},               // no count: the terminator ends it
      {on + "2,ABC]$\r", 21, 21},           // no terminator after the count: the first one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    // A value of nullopt means "wait for more bytes". Every other value is the frame length
    // counted from the start of the received text.
    EXPECT_EQ(ReplyFrameLength(c.received), c.plain);
    EXPECT_EQ(CountedReplyFrameLength(c.received), c.counted);
  }
}

TEST(CtlSettings, RepliesSelectTheEntryTheWindowWouldSelect) {
  struct Case {
    const char* name;
    std::string value;
    std::optional<std::string> shown;
  };
  ListSources src = sources();
  // Dual is the layout in which "Hdmi2" is a valid input; the check after the loop shows it has no
  // entry in the Single layout.
  src.layout = InputLayout::Dual;
  const std::vector<Case> cases = {
      {"Aspect", "16:9", "16:9 TV"},
      {"Aspect", "16:9 ", std::nullopt},
      {"Audio On/Off", "on", std::nullopt},
      {"Output Resolution", "1", "1080p 60Hz"},
      {"Output Resolution", "2", std::nullopt},   // beyond the file's list
      {"Output Resolution", "0.5", "480p 60Hz"},  // halves to even
      {"Auto Off", "0", "Off"},
      {"Auto Off", "60", "60"},
      {"Auto Off", "61", std::nullopt},
      {"ProjSW Mode", "12", "10"},
      {"Brightness", "abc", "0"},
      {"Input Source", "Hdmi2", "Hdmi2"},
      {"Display HDCP", "NotHDCP", "Noncompliant"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    const Setting* s = FindSetting(c.name);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ShownForReply(*s, src, c.value), c.shown);
  }
  src.layout = InputLayout::Single;
  // The same reply selects nothing once the layout is Single, so the entries depend on src.layout
  // as well as on the list files.
  EXPECT_EQ(ShownForReply(*FindSetting("Input Source"), src, "Hdmi2"), std::nullopt);
}

// This builds the 56 repetitions of "AA " that push Projector Display Off one byte past its limit.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(CtlSettings, TextIsCheckedWholeWithEveryFaultOnItsLine) {
  const std::string text =
      "# heading\n"
      "\n"
      "  aspect   =  16:9 tv  \r\n"  // names and values without regard to case and blanks
      "Output Resolution = 1080p 60Hz\n"
      "no equals sign\n"
      "Overscan H% = 51\n"
      "Projector Display Off = " +
      repeated("AA ", 56) +
      "\n"
      "Auto Off = Off\n"
      "Auto Off = 30\n"
      "Projector Baud Rate = 9600\n";
  const ParsedSettings p = ParseSettingsText(text, sources());
  std::vector<std::string> problems;
  // Prefixing each message with its line number lets the list be matched in order against the
  // expected list.
  for (const Problem& pr : p.problems)
    problems.push_back(std::to_string(pr.line) + " " + pr.message);
  EXPECT_THAT(
      problems,
      ElementsAre("5 expected \"Name = Value\"",
                  HasSubstr("6 Overscan H%: \"51\" is not one of its values; it takes \"0\""),
                  "7 Projector Display Off: 56 bytes; at most 55 fit the receiver's "
                  "command line",
                  "9 Auto Off (sec.) is given twice (first on line 8)",
                  HasSubstr("10 the projector port settings are sent together; also "
                            "give Projector Data Bit, Projector Parity")));
  // Lines with problems and the repeated Auto Off are dropped. The Projector Baud Rate line still
  // yields an item, even though its line is also reported.
  ASSERT_EQ(p.items.size(), 4u);
  EXPECT_EQ(p.items[0].setting->name, "Aspect");  // in the settings table's order
  EXPECT_EQ(p.items[0].value, "16:9 TV");
  EXPECT_EQ(p.items[1].setting->name, "Output Resolution");
  EXPECT_EQ(p.items[2].value, "Off");
  EXPECT_EQ(p.items[3].setting->name, "Projector Baud Rate");
}

TEST(CtlSettings, WhatReadWritesApplyTakesBack) {
  ListSources src = sources();
  std::vector<ReadValue> values;
  for (const Setting& s : AllSettings()) {
    // The third field is the receiver's raw reply, "7". It appears in the comment written for a
    // value that has no shown entry.
    ReadValue v{&s, std::nullopt, "7"};
    if (s.kind == Kind::DisplayCommand)
      v.shown = std::string("P\0\r,]$", 6);
    else if (!EntriesOf(s, src).empty())
      v.shown = EntriesOf(s, src).back().shown;
    values.push_back(v);
  }
  values[1].shown.reset();  // a reply no entry stands for: a comment
  const std::string text = FormatSettingsText(values);
  EXPECT_THAT(text, HasSubstr("\n# Output Resolution: the receiver answered \"7\", which is none "
                              "of its values\n"));
  EXPECT_THAT(text, HasSubstr("\nProjector Display On = 50 00 0D 2C 5D 24\n"));
  const ParsedSettings back = ParseSettingsText(text, src);
  EXPECT_TRUE(back.problems.empty());
  // The setting written only as a comment does not come back, so exactly one item fewer is parsed.
  ASSERT_EQ(back.items.size(), values.size() - 1);
  for (const Assignment& a : back.items) {
    // Items are matched to their values through the Setting pointer, because parsing returns them
    // in table order, not in the order they were read.
    const auto it = std::find_if(values.begin(), values.end(),
                                 [&a](const ReadValue& v) { return v.setting == a.setting; });
    EXPECT_EQ(a.value, *it->shown) << a.setting->name;
  }
}

TEST(CtlPorts, ComNamesResolveAsTheWindowResolvesThem) {
  namespace fs = std::filesystem;
  char tmpl[] = "/tmp/qx-ctl-ports-XXXXXX";
  // The user folder comes first in dirs, so its links hide those of the program folder with the
  // same name.
  const fs::path user = ::mkdtemp(tmpl);
  const fs::path program = user / "program";
  fs::create_directories(program);
  fs::create_symlink("/dev/null", user / "COM3");
  fs::create_symlink("/dev/zero", program / "COM3");
  fs::create_symlink("/dev/zero", program / "COM4");
  fs::create_symlink("/nowhere", program / "COM5");  // broken: still the name tried
  // Links that hold a serial server's address: the port is the address; the user's link
  // hides the program directory's.
  fs::create_symlink("rfc2217://127.0.0.1:4001", user / "COM7");
  fs::create_symlink("/dev/zero", program / "COM7");
  fs::create_symlink("tcp://[::1]:4002", program / "COM8");
  const std::vector<std::string> dirs = {user.string(), program.string()};
  struct Case {
    std::string arg, device;
  };
  // A COM name with no link falls back to a serial device numbered one lower, so COM6 becomes
  // /dev/ttyS5. COM0 has no such device and stays as it is.
  const std::vector<Case> cases = {
      {"COM3", (user / "COM3").string()},
      {"com4", (program / "COM4").string()},
      {"COM5", (program / "COM5").string()},
      {"COM6", "/dev/ttyS5"},
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"COM0", "COM0"},
      {"COM7", "rfc2217://127.0.0.1:4001"},
      {"com8", "tcp://[::1]:4002"},
      {"tcp://127.0.0.1:1", "tcp://127.0.0.1:1"},
      // Not COM names: taken as they stand.
      {"COM03", "COM03"},
      {"COM10000", "COM10000"},
      {"COM", "COM"},
      {"COM3x", "COM3x"},
      {"CON3", "CON3"},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolvePort(c.arg, dirs).device, c.device) << c.arg;
  // The folder is made with mkdtemp, not TempDir, so it has to be removed by hand at the end.
  fs::remove_all(user);
}

TEST(CtlProgress, LinesAreRewrittenInPlaceKeepOutcomesAboveAndVanishAtTheEnd) {
  ctltest::TinyTerminal term;
  term.feed("before\n");
  // At a width of 22, each line is cut to 21 characters, so "room-2.14: reading 3/29" (23
  // characters) is shown as "room-2.14: reading 3/". The ESC in the third label is shown escaped
  // as \x1B.
  ProgressLines lines({"COM1", "room-2.14", "a\x1b]0;x"}, 22,
                      [&term](std::string_view b) { term.feed(b); });
  lines.set(1, "reading 3/29");
  EXPECT_THAT(term.screen(), ElementsAre("before", "COM1: opening", "room-2.14: reading 3/",
                                         "a\\x1B]0;x: opening"))
      << "each line cut to fit, the label escaped";
  lines.set(0, "reading 29/29");
  lines.set(2, "sending 1/2");
  EXPECT_THAT(term.screen(), ElementsAre("before", "COM1: reading 29/29", "room-2.14: reading 3/",
                                         "a\\x1B]0;x: sending 1/"));
  // print adds a lasting line above the progress lines, which stay below it and keep being
  // rewritten.
  lines.print("COM1: done");
  lines.set(0, "done");
  EXPECT_THAT(term.screen(), ElementsAre("before", "COM1: done", "COM1: done",
                                         "room-2.14: reading 3/", "a\\x1B]0;x: sending 1/"));
  // finish erases the progress lines and leaves only what was printed.
  lines.finish();
  EXPECT_THAT(term.screen(), ElementsAre("before", "COM1: done"));
  // After finish, set no longer draws anything; only the printed line below appears.
  lines.set(1, "reading 4/29");
  lines.print("room-2.14: done");
  EXPECT_THAT(term.screen(), ElementsAre("before", "COM1: done", "room-2.14: done"))
      << "after the end, lines are only printed";
}

}  // namespace
}  // namespace qx::ctl
