/*
 * Checks reading settings back from a receiver in three ways. The Read button queries every
 * receiver row and turns each reply into a selection. The Get button reads the firmware versions
 * and the TX baud rate. SettingControls::applyReadback is also called directly. Replies come from
 * the fake app's model, filled from kReceiver, or from a ScriptedReceiver whose function maps each
 * sent line to an optional reply; nullopt means no answer. While a read runs, the window state's
 * reading flag is up, so selections set from replies are not sent back. ReadingScope raises that
 * flag only when no read already holds it.
 */
#include "receiver/readback.h"

#include <gtest/gtest.h>

#include "receiver/picture_page.h"
#include "receiver/setting_controls.h"
#include "receiver/vocabulary.h"
#include "receiver_read_queries.h"
#include "receiver_test_support.h"

namespace qx {
namespace {

using fake::FakeApp;
using testing_support::answering;
using testing_support::kReadQueries;
using testing_support::ScriptedReceiver;
using testing_support::wordOf;
using V = std::vector<std::string>;

// A receiver whose every readable word has a value off the lists' first entries.
const std::map<std::string, std::string> kReceiver = {
    {"WP_IdentifyTx[", "TX"}, {"WP_Aspect[", "16:9"},    {"WP_Info[", "RX 1.02 "},
    {"WP_Output[", "3"},      {"WP_OverscanEn[", "No"},  {"WP_OverscanH[", "12"},
    {"WP_OverscanV[", "7"},   {"WP_AudioEn[", "Off"},    {"WP_AudioHdmi[", "Off"},
    {"WP_AudioLR[", "Off"},   {"WP_AutoOff[", "300"},    {"WP_DisplayMode[", "AVSW"},
    {"WP_Display[", "Off"},   {"WP_Input[", "Hdmi2"},    {"WP_HdcpInput[", "Auto"},
    {"WP_InputPrefer[", "2"}, {"WP_InfoTx[", "TX 2.10"}, {"WP_BaudrateTx[", "115200"}};

// Writes the three list files before start, so the auto-off, input-prefer and output lists load
// their entries from them. The output file has four entries, and a reply of "3" selects the
// fourth.
class ReadBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app.files.write("auto_off.txt", "Off\r\n60\r\n120\r\n300\r\nEND\r\n");
    app.files.write("input_prefer.txt", "720p\r\n1080i\r\n1080p\r\nEND\r\n");
    app.files.write("output_reso.txt", "720p\r\n1080i\r\n1080p\r\n1366x768\r\nEND\r\n");
    app.start();
    app.label("lab_title_zenk").click();
  }
  // What the page shows, list by list (selected entry text) and label by label.
  std::map<std::string, std::string> page() {
    std::map<std::string, std::string> v;
    // Selected texts rather than indexes, so kFullPage reads as what a user sees.
    for (const char* l :
         {"cbo_input", "cbo_in_prefer", "cbo_output", "cbo_aspect", "cbo_disp_mode", "cbo_display",
          "cbo_hdcp_in", "cbo_standby", "cbo_overscan_en", "cbo_overscan_h", "cbo_overscan_v",
          "cbo_audio_en", "cbo_audio_hdmi", "cbo_audio_lr", "cbo_baudrate"})
      v[l] = app.combo(l).selectedText();
    v["lab_fw_ver_rx"] = app.label("lab_fw_ver_rx").text();
    v["lab_fw_ver_tx"] = app.label("lab_fw_ver_tx").text();
    return v;
  }
  fake::FakeLabel& notice() { return app.label("lab_ctrl_reply"); }
  void expectIdle() {
    EXPECT_FALSE(app.state().reading);
    EXPECT_TRUE(app.button("cmd_ctrl_read").enabled());
  }
  FakeApp app;
};

// The page after a full read of kReceiver. Value rows are matched by the sent value, not the shown
// text, so "16:9" shows as "16:9 TV" and "AVSW" as "AV SW". Position rows index the file lists, so
// input prefer "2" gives "1080p" and output "3" gives "1366x768". The firmware labels keep each
// reply as sent, trailing blank included.
const std::map<std::string, std::string> kFullPage = {
    {"cbo_input", "Hdmi2"},        {"cbo_in_prefer", "1080p"},  {"cbo_output", "1366x768"},
    {"cbo_aspect", "16:9 TV"},     {"cbo_disp_mode", "AV SW"},  {"cbo_display", "Off"},
    {"cbo_hdcp_in", "Auto"},       {"cbo_standby", "300"},      {"cbo_overscan_en", "No"},
    {"cbo_overscan_h", "12"},      {"cbo_overscan_v", "7"},     {"cbo_audio_en", "Off"},
    {"cbo_audio_hdmi", "Off"},     {"cbo_audio_lr", "Off"},     {"cbo_baudrate", "115200"},
    {"lab_fw_ver_rx", "RX 1.02 "}, {"lab_fw_ver_tx", "TX 2.10"}};

TEST_F(ReadBackTest, ReadFillsThePageFromTheModelAndSendsNothingBack) {
  for (const auto& [word, value] : kReceiver) app.model.setValue(word, value);
  bool reading_in_read = false, button_in_read = true;
  // This check runs 400 units into the read and records that the flag is up and the Read button is
  // disabled at that moment.
  app.sched.at(app.sched.now64() + 400, [&] {
    reading_in_read = app.state().reading;
    button_in_read = app.button("cmd_ctrl_read").enabled();
  });
  const auto t0 = app.sched.now64();
  app.button("cmd_ctrl_read").click();
  // Only the queries were sent: no selection made from a reply went back to the receiver as a
  // command.
  EXPECT_EQ(app.model.lines(), kReadQueries);
  EXPECT_EQ(page(), kFullPage);
  EXPECT_EQ(app.combo("cbo_input").items(), (V{"Hdmi1", "Hdmi2", "Vga"}));
  EXPECT_EQ(app.state().input_layout, InputLayout::Dual);
  EXPECT_TRUE(reading_in_read);
  EXPECT_FALSE(button_in_read);
  expectIdle();
  EXPECT_FALSE(notice().visible());
  // 18 queries, each followed by a pause of at least 51 units, take at least 918 units in all.
  EXPECT_GE(app.sched.now64() - t0, 18u * 51u) << "each query is followed by its pause";
  app.sched.advance(2000);
  EXPECT_EQ(app.model.lines().size(), kReadQueries.size()) << "nothing sent afterwards either";
}

// The identify reply is read first and picks the input list. Only the exact reply "TX" gives the
// three-entry dual list; anything else gives the two-entry single list. The input value is then
// matched in that list, so "Hdmi1" in the single list and "Hdmi" in the dual list select nothing
// (-1).
TEST_F(ReadBackTest, IdentifyChoosesTheInputLayoutBeforeTheInputIsRead) {
  struct Case {
    std::string identify, input;
    V items;
    int selected;
  };
  const Case cases[] = {
      {"TX", "Hdmi2", {"Hdmi1", "Hdmi2", "Vga"}, 1},
      {"RX", "Hdmi1", {"Hdmi", "Vga"}, -1},
      {"", "Vga", {"Hdmi", "Vga"}, 1},
      {"tx", "Hdmi2", {"Hdmi", "Vga"}, -1},
      {"TX", "Hdmi", {"Hdmi1", "Hdmi2", "Vga"}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identify + " / " + c.input);
    // The -1 cases prove that rebuilding the list drops this earlier selection.
    app.combo("cbo_input").choose(0);  // a selection the rebuilt list forgets
    app.model.setValue("WP_IdentifyTx[", c.identify);
    app.model.setValue("WP_Input[", c.input);
    // Clears the sent lines, so each case compares only the lines of its own read.
    app.takeLines();
    app.button("cmd_ctrl_read").click();
    EXPECT_EQ(app.combo("cbo_input").items(), c.items);
    EXPECT_EQ(app.combo("cbo_input").selectedIndex(), c.selected);
    EXPECT_EQ(app.takeLines(), kReadQueries);
  }
}

// In every case the output query, the fourth, is answered badly: no reply, another word's reply, a
// different letter case, leading bytes, or the query echoed back. The read stops there. Earlier
// rows are applied, later rows keep what they showed, and "Read fail !" shows for 1000 units.
TEST(ReadBackScripted, ReadStopsAtTheFirstFailingQuery) {
  struct Case {
    const char* name;
    std::optional<std::string> output_reply;  // the answer to "WP_Output[?]$"
  };
  const Case cases[] = {
      {"no answer", std::nullopt},
      {"another word's reply", "WP_Aspect[16:9]$\r"},
      {"lower-case word", "wp_Output[1]$\r"},
      {"bytes before the word", "xWP_Output[1]$\r"},
      {"the query echoed", "WP_Output[?]$\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.files.write("output_reso.txt", "720p\r\n1080i\r\nEND\r\n");
    app.start();
    app.label("lab_title_zenk").click();
    // The flag is raised around this page setup so the display change is made quietly, as a read
    // would make it; "On" must then survive the failed read.
    app.state().reading = true;  // the page before the read
    app.combo("cbo_display").setSelectedIndex(0);
    app.state().reading = false;
    ScriptedReceiver rx(app, [&](const std::string& line) -> std::optional<std::string> {
      if (wordOf(line) == "WP_Output[") return c.output_reply;
      return answering(kReceiver)(line);
    });
    app.button("cmd_ctrl_read").click();
    EXPECT_EQ(rx.lines(), V(kReadQueries.begin(), kReadQueries.begin() + 4));
    // Identify, aspect and firmware are read; the rest keep what they showed.
    EXPECT_EQ(app.combo("cbo_input").items(), (V{"Hdmi1", "Hdmi2", "Vga"}));
    EXPECT_EQ(app.combo("cbo_aspect").selectedText(), "16:9 TV");
    EXPECT_EQ(app.label("lab_fw_ver_rx").text(), "RX 1.02 ");
    // Output stays at -1 and display at "On" because the read never reached them.
    EXPECT_EQ(app.combo("cbo_output").selectedIndex(), -1);
    EXPECT_EQ(app.combo("cbo_display").selectedText(), "On");
    EXPECT_EQ(app.label("lab_fw_ver_tx").text(), "");
    EXPECT_FALSE(app.state().reading);
    EXPECT_TRUE(app.button("cmd_ctrl_read").enabled());
    auto& notice = app.label("lab_ctrl_reply");
    EXPECT_TRUE(notice.visible());
    EXPECT_EQ(notice.text(), "Read fail !");
    app.sched.advance(1000);
    EXPECT_FALSE(notice.visible());
  }
}

TEST_F(ReadBackTest, ReadWithTheLinkClosedFailsAtOnce) {
  // This click closes the link. Read then reports the closed link in a message box, shows the fail
  // notice and ends idle.
  app.button("cmd_conn_1").click();
  app.button("cmd_ctrl_read").click();
  EXPECT_EQ(app.msgbox.texts(), V{"RS232 is disconnected !"});
  EXPECT_EQ(notice().text(), "Read fail !");
  EXPECT_TRUE(notice().visible());
  expectIdle();
}

// Applies single values straight to rows with the flag raised, so no selection change may send
// anything, and the model must stay silent. Each case sets "before" first, so an "after" equal to
// it means no change. Number rows read leniently and round half to even; -1 clears the list, and
// values outside the list leave it unchanged. The ProjSW row maps its values through its own
// table, e.g. "300" gives entry 60.
TEST_F(ReadBackTest, ApplyReadbackTurnsValuesIntoSelections) {
  PageContext ctx{*app.form, app.services, app.link(), app.state()};
  SettingControls controls(ctx);
  struct Case {
    const char* row;
    const char* list;
    int before;
    std::string value;
    int after;
  };
  const Case cases[] = {
      {"cbo_aspect", "cbo_aspect", 0, "16:9", 1},
      {"cbo_aspect", "cbo_aspect", 0, "16:9 ", 0},  // no trimming: no change
      {"cbo_aspect", "cbo_aspect", 2, "Keep Ratio", 2},
      {"cbo_audio_en", "cbo_audio_en", 1, "on", 1},
      {"cbo_display", "cbo_display", 0, "Off", 1},
      {"cbo_overscan_en", "cbo_overscan_en", -1, "Yes", 0},
      {"cbo_disp_mode", "cbo_disp_mode", -1, "DispSWAVSW", 1},
      {"cbo_hdcp_in", "cbo_hdcp_in", -1, "HDCP", 0},
      {"cbo_baudrate", "cbo_baudrate", 0, "115200", 1},
      {"cbo_baudrate", "cbo_baudrate", 1, "19200", 1},
      // Number table: lenient, rounded half to even; outside the list no change, -1 clears.
      {"cbo_overscan_h", "cbo_overscan_h", 5, "12", 12},
      {"cbo_overscan_h", "cbo_overscan_h", 5, " 2.5", 2},
      {"cbo_overscan_h", "cbo_overscan_h", 5, "3.5", 4},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "abc", 0},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "", 0},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "50", 50},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "51", 5},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "1e99", 5},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "-1", -1},
      {"cbo_overscan_v", "cbo_overscan_v", 5, "-2", 5},
      {"cbo_output", "cbo_output", 0, "3", 3},
      {"cbo_output", "cbo_output", 0, "4", 0},  // beyond the file's last item
      {"cbo_in_prefer", "cbo_in_prefer", -1, "1", 1},
      // Auto off: "0" is entry 0 whatever its text, else the first entry equal to the value.
      {"cbo_standby", "cbo_standby", 2, "0", 0},
      {"cbo_standby", "cbo_standby", 0, "300", 3},
      {"cbo_standby", "cbo_standby", 1, "Off", 0},
      {"cbo_standby", "cbo_standby", 1, "301", 1},
      {"cbo_standby", "cbo_standby", 1, " 300", 1},
      // The projector controls' words.
      {"cbo_projsw", "cbo_projsw", 0, "7", 1},
      {"cbo_projsw", "cbo_projsw", 0, "12", 2},
      {"cbo_projsw", "cbo_projsw", 0, "300", 60},
      {"cbo_projsw", "cbo_projsw", 3, "305", 3},
      {"cbo_auto_on", "cbo_auto_on", 1, "On", 0},
      {"cbo_auto_on", "cbo_auto_on", 1, "on", 1},
      {"cbo_auto_off", "cbo_auto_off", -1, "Off", 1},
      // Action rows change nothing.
      {"cmd_vga_auto", "cbo_aspect", 3, "16:9", 3},
      {"cmd_sys_rst", "cbo_aspect", 3, "16:9", 3},
  };
  app.state().reading = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " \"" + c.value + "\"");
    app.combo(c.list).setSelectedIndex(c.before);
    controls.applyReadback(*FindSettingByKey(c.row), c.value);
    EXPECT_EQ(app.combo(c.list).selectedIndex(), c.after);
  }
  app.state().reading = false;
  EXPECT_TRUE(app.model.lines().empty());
}

// Firmware labels take the reply text unchanged, surrounding blanks and an empty text included.
TEST_F(ReadBackTest, ApplyReadbackSetsFirmwareLabelsAsTheyCome) {
  PageContext ctx{*app.form, app.services, app.link(), app.state()};
  SettingControls controls(ctx);
  controls.applyReadback(*FindSettingByKey("lab_fw_ver_rx"), " v1.0 ");
  controls.applyReadback(*FindSettingByKey("lab_fw_ver_tx"), "");
  EXPECT_EQ(app.label("lab_fw_ver_rx").text(), " v1.0 ");
  EXPECT_EQ(app.label("lab_fw_ver_tx").text(), "");
}

// Get queries RX firmware, TX firmware and the TX baud rate, then sends the rate it read back as a
// command. Afterwards the list shows that rate, the button is enabled again and no notice shows.
TEST_F(ReadBackTest, GetFillsFirmwareAndSendsTheBaudRateBack) {
  for (const auto& [word, value] : kReceiver) app.model.setValue(word, value);
  app.label("lab_fw_ver_rx").setText("old");
  app.button("cmd_info").click();
  EXPECT_EQ(app.model.lines(), (V{"WP_Info[?]$\r", "WP_InfoTx[?]$\r", "WP_BaudrateTx[?]$\r",
                                  "WP_BaudrateTx[115200]$\r"}));
  EXPECT_EQ(app.label("lab_fw_ver_rx").text(), "RX 1.02 ");
  EXPECT_EQ(app.label("lab_fw_ver_tx").text(), "TX 2.10");
  EXPECT_EQ(app.combo("cbo_baudrate").selectedText(), "115200");
  EXPECT_TRUE(app.button("cmd_info").enabled());
  EXPECT_FALSE(notice().visible());
  EXPECT_FALSE(app.state().reading);
}

// Two Gets give the four lines twice: the rate is sent back after every successful rate reply,
// even when the list already shows it.
TEST(ReadBackScripted, EveryGetSendsTheRateItReadsBackEvenWhenTheListShowsIt) {
  FakeApp app;
  app.start();
  app.label("lab_title_zenk").click();
  ScriptedReceiver rx(app, answering(kReceiver));
  const V get = {"WP_Info[?]$\r", "WP_InfoTx[?]$\r", "WP_BaudrateTx[?]$\r",
                 "WP_BaudrateTx[115200]$\r"};
  app.button("cmd_info").click();
  app.button("cmd_info").click();
  V twice = get;
  twice.insert(twice.end(), get.begin(), get.end());
  EXPECT_EQ(rx.lines(), twice) << "the second Get selects the entry already shown";
  EXPECT_EQ(app.combo("cbo_baudrate").selectedText(), "115200");
  EXPECT_FALSE(app.label("lab_ctrl_reply").visible());
}

// Overrides apply only to query lines (those containing "[?]"), so the rate sent back is still
// answered from kReceiver. A missing TX firmware reply ends Get before the rate query, while a
// missing RX reply does not. Each unanswered query shows "Send fail !".
TEST(ReadBackScripted, GetFailures) {
  using Replies = std::map<std::string, std::optional<std::string>>;
  struct Case {
    const char* name;
    Replies replies;  // by word; a word not listed answers as kReceiver says
    V lines;
    std::string rx, tx, baud;
    bool notice;
  };
  const V all = {"WP_Info[?]$\r", "WP_InfoTx[?]$\r", "WP_BaudrateTx[?]$\r"};
  // In the last case each value is cut out by length only. "WP_Aspect[1.0]$\r" answers the TX
  // query with "1.0" because both words are ten characters long, and "X]$\r" is too short and
  // leaves the label empty. 19200 matches no rate entry, so nothing is selected or sent and no
  // notice shows.
  const Case cases[] = {
      {"baud rate unanswered",
       {{"WP_BaudrateTx[", std::nullopt}},
       all,
       "RX 1.02 ",
       "TX 2.10",
       "",
       true},
      {"TX firmware unanswered: no baud-rate query",
       {{"WP_InfoTx[", std::nullopt}},
       {"WP_Info[?]$\r", "WP_InfoTx[?]$\r"},
       "RX 1.02 ",
       "",
       "",
       true},
      {"RX firmware unanswered: Get goes on",
       {{"WP_Info[", std::nullopt}, {"WP_BaudrateTx[", "WP_BaudrateTx[9600]$\r"}},
       {"WP_Info[?]$\r", "WP_InfoTx[?]$\r", "WP_BaudrateTx[?]$\r", "WP_BaudrateTx[9600]$\r"},
       "",
       "TX 2.10",
       "9600",
       true},
      {"replies cut by length alone, short ones give empty labels",
       {{"WP_Info[", "X]$\r"},
        {"WP_InfoTx[", "WP_Aspect[1.0]$\r"},
        {"WP_BaudrateTx[", "WP_BaudrateTx[19200]$\r"}},
       all,
       "",
       "1.0",
       "",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.start();
    app.label("lab_title_zenk").click();
    ScriptedReceiver rx(app, [&](const std::string& line) -> std::optional<std::string> {
      auto it = c.replies.find(testing_support::wordOf(line));
      if (it != c.replies.end() && line.find("[?]") != std::string::npos) return it->second;
      return answering(kReceiver)(line);
    });
    app.button("cmd_info").click();
    EXPECT_EQ(rx.lines(), c.lines);
    EXPECT_EQ(app.label("lab_fw_ver_rx").text(), c.rx);
    EXPECT_EQ(app.label("lab_fw_ver_tx").text(), c.tx);
    EXPECT_EQ(app.combo("cbo_baudrate").selectedText(), c.baud);
    EXPECT_EQ(app.label("lab_ctrl_reply").visible(), c.notice);
    if (c.notice) {
      EXPECT_EQ(app.label("lab_ctrl_reply").text(), "Send fail !");
    }
    EXPECT_TRUE(app.button("cmd_info").enabled());
  }
}

// At 250 units into the receiver read, the picture Read click must start no second loop and must
// leave the flag up. The aspect chosen meanwhile is not sent, and the page still ends as
// kFullPage. Once idle, picture Read sends its five queries.
TEST_F(ReadBackTest, NoSecondReadBackLoopStartsWhileOneRuns) {
  for (const auto& [word, value] : kReceiver) app.model.setValue(word, value);
  // While the receiver Read runs, the user starts the picture Read and picks an aspect.
  bool reading_after_nested = false;
  app.sched.at(app.sched.now64() + 250, [&] {
    app.button("cmd_pic_read").click();
    reading_after_nested = app.state().reading;
    app.combo("cbo_aspect").choose("4:3 TV");
  });
  app.button("cmd_ctrl_read").click();
  EXPECT_TRUE(reading_after_nested) << "the nested loop must not lower the flag";
  EXPECT_EQ(app.model.lines(), kReadQueries) << "no picture query, nothing sent back";
  EXPECT_EQ(page(), kFullPage);
  expectIdle();
  EXPECT_TRUE(app.button("cmd_pic_read").enabled());
  // Each loop starts again once none runs.
  app.takeLines();
  app.button("cmd_pic_read").click();
  EXPECT_EQ(app.takeLines().size(), 5u);
}

// ReadingScope raises the flag only when it finds it down, and started() reports whether it did.
// An inner scope finds the flag up, so its end leaves it up; only the end of the outer scope
// lowers it.
TEST(ReadingScope, RaisesOnceAndLowersOnlyWhatItRaised) {
  WindowState s;
  {
    ReadingScope outer(s);
    EXPECT_TRUE(outer.started());
    EXPECT_TRUE(s.reading);
    {
      ReadingScope inner(s);
      EXPECT_FALSE(inner.started());
    }
    EXPECT_TRUE(s.reading);
  }
  EXPECT_FALSE(s.reading);
}

}  // namespace
}  // namespace qx
