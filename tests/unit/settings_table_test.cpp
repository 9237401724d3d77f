/*
 * Checks the receiver settings table that the page code is built on: each row's word, control key,
 * send mode and readback rule. CommandFor and ArgumentFor turn a chosen entry into a command line,
 * and SelectionFor turns a reply value into an entry index. ReadQueries gives the query order of
 * each section's Read. The main layout is checked against the table, so the form's controls cannot
 * drift from the rows that drive them.
 */
#include "receiver/settings_table.h"

#include <gtest/gtest.h>

#include <set>

#include "receiver/vocabulary.h"
#include "receiver_read_queries.h"
#include "shell/layout_table.h"

namespace qx {
namespace {

const Setting& row(std::string_view key) {
  const Setting* s = FindSettingByKey(key);
  // Throws instead of returning null, so a mistyped key fails the test at once rather than
  // dereferencing null.
  if (!s) throw std::logic_error("no setting " + std::string(key));
  return *s;
}

// No key may appear twice. Each row's control kind follows from the row: action rows need a
// button, text readback needs a label, and every other row needs a combo box whose entries and
// accessible name match the row. Every word ends in "[", and the lines built below append the
// argument and "]$\r" to it.
TEST(SettingsTable, EveryRowNamesAControlOfItsKindOnce) {
  std::set<std::string_view> keys;
  for (const Setting& s : ReceiverSettings()) {
    EXPECT_FALSE(s.word.empty()) << s.name;
    EXPECT_EQ(s.word.back(), '[') << s.name;
    if (s.key.empty()) continue;  // the TX identity has no control of its own
    EXPECT_TRUE(keys.insert(s.key).second) << "twice: " << s.key;
    const ControlSpec* c = MainLayout().find(std::string(s.key));
    ASSERT_NE(c, nullptr) << s.key;
    const ControlKind kind = s.send == SendMode::Action         ? ControlKind::Button
                             : s.readback == ReadbackRule::Text ? ControlKind::Label
                                                                : ControlKind::ComboBox;
    EXPECT_EQ(c->kind, kind) << s.key;
    // A list shows its row's entries and is named as the row; the layout takes both from it.
    if (kind == ControlKind::ComboBox) {
      EXPECT_EQ(c->entries, ShownTexts(s.entries)) << s.key;
      EXPECT_EQ(c->accessible_name, s.name) << s.key;
    }
  }
}

// CommandFor returns nullopt when nothing may be sent. Rows differ in what they send: the entry's
// value (aspect "16:9 TV" sends "16:9"), the position (output 3 sends "3"), the trimmed text ("
// Yes\t" sends "Yes"), or "Go" for action rows. Input index 2 exists only in the three-entry dual
// layout.
TEST(SettingsTable, ChoicesBuildTheirCommandLines) {
  struct Case {
    const char* key;
    int index;
    const char* shown;
    InputLayout layout;
    std::optional<std::string> line;
  };
  const auto single = InputLayout::Single;
  const auto dual = InputLayout::Dual;
  const Case cases[] = {
      {"cbo_aspect", 1, "16:9 TV", single, "WP_Aspect[16:9]$\r"},  // the value, not the text
      {"cbo_aspect", 4, "Keep Ratio", single, "WP_Aspect[Keep]$\r"},
      {"cbo_aspect", 5, "x", single, std::nullopt},  // beyond the table
      {"cbo_aspect", -1, "", single, std::nullopt},  // nothing chosen
      {"cbo_disp_mode", 3, "Always ON", single, "WP_DisplayMode[AlwaysOn]$\r"},
      {"cbo_hdcp_in", 1, "Noncompliant", single, "WP_HdcpInput[NotHDCP]$\r"},
      {"cbo_baudrate", 0, "9600", single, "WP_BaudrateTx[9600]$\r"},
      {"cbo_input", 1, "Vga", single, "WP_Input[Vga]$\r"},
      {"cbo_input", 1, "Hdmi2", dual, "WP_Input[Hdmi2]$\r"},
      {"cbo_input", 2, "Vga", dual, "WP_Input[Vga]$\r"},
      {"cbo_input", 2, "Vga", single, std::nullopt},
      {"cbo_output", 3, "1080p", single, "WP_Output[3]$\r"},  // position
      {"cbo_in_prefer", 0, "Auto", single, "WP_InputPrefer[0]$\r"},
      {"cbo_overscan_en", 0, " Yes\t", single, "WP_OverscanEn[Yes]$\r"},  // trimmed text
      {"cbo_overscan_h", 7, "7", single, "WP_OverscanH[7]$\r"},
      {"cbo_audio_lr", 1, "Off", single, "WP_AudioLR[Off]$\r"},
      {"cbo_display", 0, "anything", single, "WP_Display[On]$\r"},  // on/off by position
      {"cbo_display", 1, "On", single, "WP_Display[Off]$\r"},
      {"cbo_standby", 0, "Off", single, "WP_AutoOff[0]$\r"},  // first entry: "0"
      {"cbo_standby", 2, " 60 ", single, "WP_AutoOff[60]$\r"},
      {"cbo_projsw", 2, "10", single, "WP_ProjSW[10]$\r"},
      {"cbo_auto_on", 0, "On", single, "WP_AutoDispOn[On]$\r"},
      {"cbo_auto_off", 1, "Off", single, "WP_AutoDispOff[Off]$\r"},
      {"cbo_pic_hue", 50, "50", single, "WP_PictureHue[50]$\r"},
      {"cmd_sys_rst", -1, "", single, "WP_SystemRst[Go]$\r"},
      {"cmd_vga_auto", -1, "", single, "WP_VgaAuto[Go]$\r"},
      {"cmd_pic_rst", -1, "", single, "WP_PictureRst[Go]$\r"},
      {"lab_fw_ver_rx", 0, "", single, std::nullopt},  // only queried
  };
  for (const Case& c : cases)
    EXPECT_EQ(CommandFor(row(c.key), c.index, c.shown, c.layout), c.line)
        << c.key << " " << c.index;
}

TEST(SettingsTable, SendModes) {
  // Waited with a notice, waited silently and not waited, as the receiver's lists differ.
  const std::pair<const char*, SendMode> cases[] = {
      {"cbo_input", SendMode::Waited},         {"cbo_aspect", SendMode::Waited},
      {"cbo_overscan_h", SendMode::NotWaited}, {"cbo_overscan_v", SendMode::NotWaited},
      {"cbo_standby", SendMode::NotWaited},    {"cbo_baudrate", SendMode::Waited},
      {"cbo_auto_on", SendMode::WaitedSilent}, {"cbo_auto_off", SendMode::WaitedSilent},
      {"cbo_projsw", SendMode::NotWaited},     {"cbo_pic_bri", SendMode::NotWaited},
      {"lab_fw_ver_tx", SendMode::QueryOnly},
  };
  for (const auto& [key, mode] : cases) EXPECT_EQ(row(key).send, mode) << key;
}

// ReadQueries lists a section's rows in sending order, and QueryFor turns each row into its word
// followed by "?]$\r". The receiver order is the same kReadQueries that the readback tests expect.
TEST(SettingsTable, EachReadQueriesItsRowsInOrder) {
  auto lines = [](Section s) {
    std::vector<std::string> v;
    for (const Setting* r : ReadQueries(s)) v.push_back(QueryFor(*r));
    return v;
  };
  EXPECT_EQ(lines(Section::Receiver), testing_support::kReadQueries);
  EXPECT_EQ(
      lines(Section::Projector),
      (std::vector<std::string>{"WP_ProjSW[?]$\r", "WP_AutoDispOn[?]$\r", "WP_AutoDispOff[?]$\r"}));
  EXPECT_EQ(
      lines(Section::Picture),
      (std::vector<std::string>{"WP_PictureBri[?]$\r", "WP_PictureCon[?]$\r", "WP_PictureSat[?]$\r",
                                "WP_PictureHue[?]$\r", "WP_PictureSha[?]$\r"}));
}

// SelectionFor returns the index to select, -1 to clear, or nullopt to leave the list unchanged.
// shown is the list's current texts, which for lists filled from files differ from the row's fixed
// entries. "0" selects auto-off's first entry only when the list has one.
TEST(SettingsTable, RepliesSelectEntries) {
  struct Case {
    const char* key;
    const char* value;
    std::vector<std::string> shown;  // empty: the row's fixed entries
    InputLayout layout;
    std::optional<int> selection;
  };
  const auto single = InputLayout::Single;
  const Case cases[] = {
      {"cbo_aspect", "16:9", {}, single, 1},
      {"cbo_aspect", "16:9 ", {}, single, std::nullopt},    // exact, no trimming
      {"cbo_aspect", "16:9 TV", {}, single, std::nullopt},  // the value, not the text
      {"cbo_audio_en", "on", {}, single, std::nullopt},     // letter case counts
      {"cbo_disp_mode", "AlwaysOn", {}, single, 3},
      {"cbo_hdcp_in", "NotHDCP", {}, single, 1},
      {"cbo_input", "Hdmi2", {"Hdmi1", "Hdmi2", "Vga"}, InputLayout::Dual, 1},
      {"cbo_input", "Hdmi2", {}, single, std::nullopt},
      {"cbo_overscan_h", "3.5", {}, single, 4},  // lenient, halves to even
      {"cbo_overscan_h", "-1", {}, single, -1},  // clears
      {"cbo_overscan_h", "-2", {}, single, std::nullopt},
      {"cbo_overscan_h", "51", {}, single, std::nullopt},
      {"cbo_output", "2", {"a", "b"}, single, std::nullopt},  // beyond a file's list
      {"cbo_projsw", "12", {}, single, 2},
      {"cbo_projsw", "305", {}, single, std::nullopt},
      {"cbo_standby", "0", {"Off", "300"}, single, 0},
      {"cbo_standby", "300", {"Off", "300"}, single, 1},
      {"cbo_standby", " 300", {"Off", "300"}, single, std::nullopt},
      {"cbo_standby", "0", {}, single, std::nullopt},  // empty list
      {"lab_fw_ver_rx", "1.0", {}, single, std::nullopt},
  };
  for (const Case& c : cases) {
    const Setting& s = row(c.key);
    const auto shown = c.shown.empty() ? ShownTexts(EntriesOf(s, c.layout)) : c.shown;
    EXPECT_EQ(SelectionFor(s, c.value, shown, c.layout), c.selection) << c.key << " " << c.value;
  }
}

// Runs a round trip over every row in both layouts: each fixed entry's argument must equal its
// sent value. For rows read back by value or by position, that argument must also select the same
// entry again; only these rows are checked in both directions.
TEST(SettingsTable, EveryFixedEntryIsSelectedByTheValueItSends) {
  for (const Setting& s : ReceiverSettings()) {
    for (InputLayout layout : {InputLayout::Single, InputLayout::Dual}) {
      const Entries& entries = EntriesOf(s, layout);
      const auto shown = ShownTexts(entries);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        const int index = static_cast<int>(i);
        const auto argument = ArgumentFor(s, index, entries[i].shown, layout);
        ASSERT_TRUE(argument) << s.key << " " << i;
        EXPECT_EQ(*argument, entries[i].sent) << s.key << " " << i;
        if (s.readback == ReadbackRule::MatchValue || s.readback == ReadbackRule::Position) {
          EXPECT_EQ(SelectionFor(s, *argument, shown, layout), index) << s.key << " " << i;
        }
      }
    }
  }
}

// Lookups accept a row's key or a name the user sees. Partial names, extended keys and the empty
// string find nothing.
TEST(SettingsTable, FindsRowsByKeyOrByTheNameAUserSees) {
  const std::pair<const char*, const char*> cases[] = {
      {"cbo_aspect", "cbo_aspect"},       {"Aspect", "cbo_aspect"},
      {"display mode", "cbo_disp_mode"},  {"Auto Off", "cbo_standby"},
      {"auto off (sec.)", "cbo_standby"}, {"ProjSW Mode", "cbo_projsw"},
      {"System Reset", "cmd_sys_rst"},    {"TX firmware version", "lab_fw_ver_tx"},
  };
  for (const auto& [name, key] : cases) {
    const Setting* s = FindSetting(name);
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->key, key) << name;
  }
  for (const char* unknown : {"", "Aspec", "cbo_aspectx", "Auto"}) {
    EXPECT_EQ(FindSetting(unknown), nullptr) << unknown;
  }
  EXPECT_EQ(FindSettingByKey(""), nullptr);
}

// Only the exact reply "TX" picks the dual layout; letter case and a trailing blank both count.
TEST(SettingsTable, LayoutFromTheIdentifyReply) {
  EXPECT_EQ(LayoutFor("TX"), InputLayout::Dual);
  for (const char* v : {"RX", "", "tx", "TX "}) EXPECT_EQ(LayoutFor(v), InputLayout::Single) << v;
}

}  // namespace
}  // namespace qx
