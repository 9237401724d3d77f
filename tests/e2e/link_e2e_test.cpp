/*
 * Runs the application's serial link against a simulator process. It covers connecting at start, a
 * waited command completed by its echoed reply, an unwaited command whose echo is drained, a
 * silent receiver whose wait runs out, a hang-up that closes the link, a COM link to a missing
 * device, and a second app refused a port the first holds. Each test starts SimProcess and E2EApp
 * on one ProgramDir, and BoxAnswerer answers message boxes and records their texts.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>

#include "e2e/e2e_support.h"

namespace qx::e2e {
namespace {

TEST(LinkE2E, ConnectsAndRunsWaitedAndUnwaitedTransactions) {
  ProgramDir dir;
  // The silent word makes the simulator leave WP_Display commands unanswered, which the last step
  // of this test relies on.
  SimProcess sim(dir.path(), {"--silent-word", "WP_Display["});
  ASSERT_FALSE(sim.device().empty());
  E2EApp app(dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  EXPECT_EQ(app.form->button("cmd_conn_0").backColor(), colors::kGreen);

  app.link().sendCommand("WP_Aspect[16:9]$\r");
  EXPECT_TRUE(app.link().replyDone());
  // The simulator echoes what it gets, so the reply equals the sent command.
  EXPECT_EQ(app.link().replyText(), "WP_Aspect[16:9]$\r");

  const std::string key = "WP_KeyMenu[]$\r";
  // Bytes the test port had received before the unwaited send; the drain check compares the count
  // against this.
  const auto received = app.port.received;
  app.link().sendCommandNoWait(key);
  // The aspect command is recorded first, so the key is the second line.
  ASSERT_TRUE(pumpUntil([&] { return sim.lines().size() == 2; }));
  EXPECT_EQ(sim.lines()[1], key);
  // Its echo is taken and dropped before the next transaction (else, late on a loaded machine,
  // it would frame that transaction's reply).
  ASSERT_TRUE(pumpUntil([&] { return app.port.received - received >= key.size(); }));
  EXPECT_TRUE(app.link().received().text().empty());

  // A receiver that stays silent: the wait runs out.
  app.link().sendCommand("WP_Display[Off]$\r");
  EXPECT_FALSE(app.link().replyDone());
  // A wait that runs out leaves the link open, unlike the hang-up in the next test.
  EXPECT_TRUE(app.link().linkOpen());
}

TEST(LinkE2E, HangUpClosesTheLinkAndTheNextSendSaysSo) {
  ProgramDir dir;
  // The simulator hangs up after one command, so the first send below closes the link.
  SimProcess sim(dir.path(), {"--hang-up-after", "1"});
  E2EApp app(dir.str());
  app.start();
  ASSERT_TRUE(app.link().linkOpen());
  app.link().sendCommand("WP_Aspect[Full]$\r");
  ASSERT_TRUE(pumpUntil([&] { return !app.link().linkOpen(); }));
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
  BoxAnswerer boxes;
  boxes.answer(QMessageBox::Ok);
  app.link().sendCommand("WP_Aspect[Full]$\r");
  // With the link closed the send fails at once, and the disconnected box is the only one shown.
  EXPECT_FALSE(app.link().replyDone());
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"RS232 is disconnected !"});
}

TEST(LinkE2E, MissingPortShowsThePortErrorAndTurnsDisconnectRed) {
  ProgramDir dir;
  SimProcess sim(dir.path());
  E2EApp app(dir.str());
  app.start();
  BoxAnswerer boxes;
  boxes.answer(QMessageBox::Ok);
  // COM2 has no link in the program directory and no /dev/ttyS1 behind it in a container.
  fs::create_symlink("/dev/qx-no-such-device", dir.path() / "COM2");
  auto* com = app.widget<QComboBox>("cbo_com");
  ASSERT_NE(com, nullptr);
  // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
  // port-change handler as a user's choice would.
  com->setCurrentIndex(1);
  emit com->activated(1);
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"RS-232 port error on COM 2: !"});
  EXPECT_FALSE(app.link().linkOpen());
  EXPECT_EQ(app.form->button("cmd_conn_1").backColor(), colors::kRed);
}

TEST(LinkE2E, SecondOpenerOfTheSamePortIsRefused) {
  ProgramDir dir;
  SimProcess sim(dir.path());
  E2EApp first(dir.str());
  first.start();
  ASSERT_TRUE(first.link().linkOpen());
  BoxAnswerer boxes;
  boxes.answer(QMessageBox::Ok);
  E2EApp second(dir.str());
  // The first app still holds the simulator's port, so this open fails with the port error.
  second.start();
  EXPECT_FALSE(second.link().linkOpen());
  EXPECT_EQ(boxes.texts, std::vector<std::string>{"RS-232 port error on COM 1: !"});
}

}  // namespace
}  // namespace qx::e2e
