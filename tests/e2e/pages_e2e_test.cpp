/*
 * Checks the receiver and projector pages and the saved state against a simulator that records
 * each line it receives. Tests click buttons or set selections from code, then pump events until
 * the simulator's line count and Idle on the clicked button show the action finished. They compare
 * the recorded lines with the expected wire text, and the form's widgets with what the simulator
 * was set to report. The last two tests also compare the profile and state files byte for byte,
 * with CRLF line ends and quoted strings.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "e2e/e2e_support.h"
#include "projector/profile.h"
#include "shell/state_file.h"

namespace qx::e2e {
namespace {

TEST(ReceiverE2E, ReadFillsThePageAndSendsNothingBack) {
  ProgramDir dir;
  // Each --set gives a value the Read should bring back into the form, checked from cbo_input on.
  SimProcess sim(dir.path(), {"--identify", "TX", "--set", "Input=Hdmi2", "--set", "Aspect=16:10",
                              "--set", "OverscanH=7", "--set", "AutoOff=60", "--set", "Output=3",
                              "--set", "InputPrefer=2"});
  E2EApp app(dir.str());
  app.start();
  app.widget<QPushButton>("cmd_ctrl_read")->click();
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 18 && Idle(app, "cmd_ctrl_read"); }));
  pumpFor(300);  // anything sent back would arrive now

  const auto lines = sim.lines();
  // One Read sends 18 queries, so any extra line would be something written back.
  ASSERT_EQ(lines.size(), 18u) << "only the queries, nothing sent back";
  for (const auto& l : lines) EXPECT_NE(l.find("[?]$\r"), std::string::npos) << l;

  Form& f = *app.form;
  EXPECT_EQ(f.combo("cbo_input").count(), 3);
  EXPECT_EQ(f.combo("cbo_input").itemText(f.combo("cbo_input").selectedIndex()), "Hdmi2");
  // The 16:10 set above sits at index 2 of the aspect list; the overscan, output and preference
  // indexes equal their set values.
  EXPECT_EQ(f.combo("cbo_aspect").selectedIndex(), 2);
  EXPECT_EQ(f.combo("cbo_overscan_h").selectedIndex(), 7);
  EXPECT_EQ(f.combo("cbo_output").selectedIndex(), 3);
  EXPECT_EQ(f.combo("cbo_in_prefer").selectedIndex(), 2);
  EXPECT_EQ(f.combo("cbo_standby").itemText(f.combo("cbo_standby").selectedIndex()), "60");
  // Lists the simulator was not told about must still end up with some selection.
  for (const char* list :
       {"cbo_overscan_en", "cbo_overscan_v", "cbo_audio_en", "cbo_audio_hdmi", "cbo_audio_lr",
        "cbo_disp_mode", "cbo_display", "cbo_hdcp_in", "cbo_baudrate"})
    EXPECT_GE(f.combo(list).selectedIndex(), 0) << list;
  EXPECT_FALSE(f.label("lab_fw_ver_rx").text().empty());
  EXPECT_FALSE(f.label("lab_fw_ver_tx").text().empty());
  EXPECT_FALSE(f.label("lab_ctrl_reply").visible());
}

TEST(ReceiverE2E, GetFillsTheFirmwareLabelsAndSendsTheBaudRateBack) {
  ProgramDir dir;
  // Get reads this rate and then writes it back.
  SimProcess sim(dir.path(), {"--set", "BaudrateTx=9600"});
  E2EApp app(dir.str());
  app.start();
  app.widget<QPushButton>("cmd_info")->click();
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 4 && Idle(app, "cmd_info"); }));
  // Three queries, then a fourth line setting the transmitter rate to the value just read.
  EXPECT_EQ(sim.lines(),
            (std::vector<std::string>{"WP_Info[?]$\r", "WP_InfoTx[?]$\r", "WP_BaudrateTx[?]$\r",
                                      "WP_BaudrateTx[9600]$\r"}));
  EXPECT_FALSE(app.form->label("lab_fw_ver_rx").text().empty());
  EXPECT_EQ(app.form->combo("cbo_baudrate").selectedIndex(), 0);

  // A second Get reads the rate the list already shows and still sends it back.
  app.widget<QPushButton>("cmd_info")->click();
  // The second Get adds the same four lines again.
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 8 && Idle(app, "cmd_info"); }));
  EXPECT_EQ(sim.lines().back(), "WP_BaudrateTx[9600]$\r");
}

// A not-waited setting chosen while a confirmed setting waits for its reply goes on the wire
// right after that setting, not lost and not inside it.
TEST(ReceiverE2E, ANotWaitedSettingChosenDuringAWaitFollowsIt) {
  ProgramDir dir;
  // The 100 ms latency keeps the aspect's reply away, so the 30 ms timer fires while the link
  // still waits.
  SimProcess sim(dir.path(), {"--latency", "100"});
  E2EApp app(dir.str());
  app.start();
  Form& f = *app.form;
  bool held_meanwhile = false;
  QTimer::singleShot(30, [&] {
    // Recorded inside the timer to prove the overscan choice overlapped the wait.
    held_meanwhile = app.link().awaitingReply();
    f.combo("cbo_overscan_h").setSelectedIndex(5);
  });
  // Selections from code run the handlers as the user's choices do.
  f.combo("cbo_aspect").setSelectedIndex(1);  // waits for its reply
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 2 && !app.link().awaitingReply(); }));
  EXPECT_TRUE(held_meanwhile) << "the choice came while the aspect waited";
  // Aspect index 1 goes out as 16:9, and no other line is sent.
  EXPECT_EQ(sim.lines(), (std::vector<std::string>{"WP_Aspect[16:9]$\r", "WP_OverscanH[5]$\r"}));
  EXPECT_FALSE(f.label("lab_ctrl_reply").visible());
}

TEST(ProjectorE2E, CommandsTravelBinarySafeAndAProfileRoundTrips) {
  ProgramDir dir;
  SimProcess sim(dir.path());
  E2EApp app(dir.str());
  app.start();
  Form& f = *app.form;
  // Display-on typed as text with a carriage return; display-off as hex with 00 and FF.
  f.text("txt_proj_disp_on_text").setText("PWR ON");
  app.widget<QPushButton>("cmd_cr_disp_on")->click();
  app.widget<QRadioButton>("opt_cmd_fmt_1")->click();
  f.text("txt_proj_disp_off_hex").setText("0 ff 5d 24 d");
  app.widget<QPushButton>("cmd_proj_send")->click();
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 3 && Idle(app, "cmd_proj_send"); }));
  const auto sent = sim.lines();
  ASSERT_EQ(sent.size(), 3u);
  // The serial settings line goes first, from the page's defaults.
  EXPECT_EQ(sent[0], "WP_DisplaySet[115200,8,N,1.5]$\r");
  // The CR button appends a carriage return, giving 7 bytes, and the count leads the bytes before
  // the comma.
  EXPECT_EQ(sent[1], std::string("WP_DisplayOn[7,PWR ON\r]$\r"));
  // The explicit length of 24 keeps the embedded zero byte: 16 for the prefix, 5 payload bytes and
  // 3 for ]$ and CR.
  EXPECT_EQ(sent[2], std::string("WP_DisplayOff[5,\x00\xff]$\r]$\r", 24));
  // The hex box ends up normalised: two upper-case digits per byte, each followed by a space.
  EXPECT_EQ(f.text("txt_proj_disp_off_hex").text(), "00 FF 5D 24 0D ");

  // Read them back into empty boxes.
  f.text("txt_proj_disp_on_hex").setText({});
  f.text("txt_proj_disp_off_hex").setText({});
  app.widget<QPushButton>("cmd_proj_read")->click();
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() >= 6 && Idle(app, "cmd_proj_read"); }));
  EXPECT_EQ(f.text("txt_proj_disp_on_hex").text(), "50 57 52 20 4F 4E 0D ");
  EXPECT_EQ(f.text("txt_proj_disp_off_hex").text(), "00 FF 5D 24 0D ");
  // In the text box the trailing CR shows as \x08; the state test below writes it the same way.
  EXPECT_EQ(f.text("txt_proj_disp_on_text").text(), std::string("PWR ON\x08"));

  // Save, change the page, load again.
  const std::string profile = (dir.path() / "model.ini").string();
  // The file dialog answers with this path.
  app.dialog.results = {profile};
  app.widget<QPushButton>("cmd_save")->click();
  const std::string bytes = readFile(profile);
  // Baud rate, data bits, quoted parity, stop bits and the two quoted hex strings, one per CRLF
  // line.
  EXPECT_EQ(
      bytes,
      "115200\r\n8\r\n\"NONE\"\r\n1.5\r\n\"50 57 52 20 4F 4E 0D \"\r\n\"00 FF 5D 24 0D \"\r\n");
  EXPECT_EQ(app.toolkit.window()->caption(),
            "QX-ZENK-RX v2.2.8 " + SplitPath(profile, PathPart::Display, '/'));
  // Both changes must be undone by loading the profile.
  f.text("txt_proj_disp_off_hex").setText("11");
  f.combo("cbo_proj_baudrate").setSelectedIndex(1);
  app.dialog.results = {profile};
  app.widget<QPushButton>("cmd_load")->click();
  EXPECT_EQ(f.text("txt_proj_disp_off_hex").text(), "00 FF 5D 24 0D ");
  EXPECT_EQ(f.combo("cbo_proj_baudrate").itemText(f.combo("cbo_proj_baudrate").selectedIndex()),
            "115200");
}

TEST(StateE2E, RemembersAndOffersToSaveAChangedProfileAtExit) {
  ProgramDir dir;
  SimProcess sim(dir.path());
  const std::string profile = (dir.path() / "P.ini").string();
  const std::string original =
      "9600\r\n8\r\n\"NONE\"\r\n1\r\n\"50 57 52 20 4F 4E 0D \"\r\n\"50 57 52 20 4F 46 46 0D \"\r\n";
  writeFile(profile, original);
  // The first field is the COM number and the last the page, here 2, the projector panel.
  writeFile(dir.path() / kStateFileName, "1\r\n0\r\n0\r\n\"" + profile + "\"\r\n2\r\n");
  {
    E2EApp app(dir.str());
    app.start();
    EXPECT_TRUE(app.link().linkOpen());
    EXPECT_TRUE(app.widget<QWidget>("pic_panel")->isVisibleTo(app.toolkit.window()));
    EXPECT_FALSE(app.widget<QWidget>("fra_proj")->isVisibleTo(app.toolkit.window()));
    // Change the display-off text: "PWR OFF" + CR becomes "PWR OF" + CR.
    app.form->text("txt_proj_disp_off_text").setText("PWR OF\x08");
    BoxAnswerer boxes;
    boxes.answer(QMessageBox::Yes);  // save?
    app.dialog.results = {profile};
    // A second answer is queued after 400 ms for the overwrite question that follows the save
    // dialog.
    QTimer::singleShot(400, [&] { boxes.answer(QMessageBox::Yes); });  // overwrite?
    // The exit path asks to save, takes the path from the dialog, then asks to overwrite.
    app.main->unload();
    ASSERT_EQ(boxes.texts.size(), 2u);
    EXPECT_EQ(boxes.texts[0], "Projector settings are changed !\nSave settings before exit ?");
    EXPECT_EQ(boxes.texts[1], profile + " Overwrite file ?");
  }
  // Only the last line changed: the two 46 bytes became one.
  EXPECT_EQ(
      readFile(profile),
      "9600\r\n8\r\n\"NONE\"\r\n1\r\n\"50 57 52 20 4F 4E 0D \"\r\n\"50 57 52 20 4F 46 0D \"\r\n");
  // The state file is written back unchanged.
  EXPECT_EQ(readFile(dir.path() / kStateFileName), "1\r\n0\r\n0\r\n\"" + profile + "\"\r\n2\r\n");
}

}  // namespace
}  // namespace qx::e2e
