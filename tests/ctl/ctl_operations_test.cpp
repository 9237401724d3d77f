// qx-zenk-ctl's operations in process: the link's transport on the fake serial port, wired to the
// receiver model, in virtual time. The faults a receiver can show end in milliseconds here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ctl/operations.h"
#include "fake/fake_platform.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::uint32_t kTimeoutMs = 500;

ListSources sources() {
  ListSources s;
  s.files["auto_off.txt"] = {"Off", "30", "60"};
  s.files["input_prefer.txt"] = {"720p 50Hz", "1080p 60Hz"};
  s.files["output_reso.txt"] = {"480p 60Hz", "1080p 60Hz"};
  return s;
}

class CtlOperations : public ::testing::Test {
 protected:
  CtlOperations() { EXPECT_TRUE(transport.openDevice("/dev/ttyS0").ok); }

  PortResult read() {
    PortResult r;
    Wire wire(&transport, r);
    RunRead(wire, sources(), r);
    return r;
  }
  PortResult apply(const std::vector<std::string>& assignments) {
    const ParsedSettings parsed = ParseAssignments(assignments, sources());
    EXPECT_THAT(parsed.problems, IsEmpty());
    PortResult r;
    Wire wire(&transport, r);
    RunApply(wire, sources(), parsed, r);
    return r;
  }
  // The shown value a read reports for name.
  static std::string shown(const PortResult& r, const std::string& name) {
    for (const ReadValue& v : r.values)
      if (v.setting->name == name) return v.shown.value_or("(none)");
    return "(not read)";
  }

  fake::Scheduler sched;
  qxsim::ReceiverModel model;
  fake::FakeSerialPort port{sched, model};
  Transport transport{port, sched, sched, TransportTiming::Timeout(kTimeoutMs)};
};

TEST_F(CtlOperations, ReadReportsEverySettingAndEndsWithItsLastReply) {
  const std::uint64_t start = sched.now64();
  const PortResult r = read();
  ASSERT_EQ(r.exit, kExitOk) << r.error;
  EXPECT_EQ(r.values.size(), AllSettings().size());
  // Each query ends when its reply arrives; only the read's own pauses take time.
  float pauses = 0;
  for (const Setting& s : AllSettings()) pauses += s.read_pause_s;
  EXPECT_LT(sched.now64() - start, static_cast<std::uint64_t>(pauses * 1000) + 100);
}

TEST_F(CtlOperations, ApplySendsReadsBackAndVerifies) {
  const PortResult before = read();
  ASSERT_EQ(before.exit, kExitOk);
  const std::string aspect = shown(before, "Aspect") == "16:9 TV" ? "Full" : "16:9 TV";
  // The four projector port values travel in one line.
  const PortResult r =
      apply({"Aspect=" + aspect, "Auto Off=60", "Projector Baud Rate=9600", "Projector Data Bit=7",
             "Projector Parity=EVEN", "Projector Stop Bit=1"});
  ASSERT_EQ(r.exit, kExitOk) << r.error;
  EXPECT_EQ(r.applied.size(), 6u);
  EXPECT_EQ(shown(read(), "Aspect"), aspect);
  EXPECT_EQ(model.value("WP_AutoOff["), "60");
}

TEST_F(CtlOperations, FaultsEndWithTheirCodeAndReason) {
  struct Case {
    const char* what;
    qxsim::Faults faults;
    int exit;
    const char* reason;
    bool unsent = false;  // settings were left unsent, and are named
  };
  qxsim::Faults silent, wrong, unstored, hang_up, garbage_only;
  silent.silent = true;
  wrong.wrong_word = true;
  unstored.unstored_word = "WP_Aspect[";
  hang_up.hang_up_after = 2;
  const std::vector<Case> cases = {
      {"silent", silent, kExitNoReply, "no reply to", true},
      {"wrong word", wrong, kExitNoReply, "another command"},
      {"unstored", unstored, kExitVerifyFailed, "differ after apply"},
      {"hang-up", hang_up, kExitNoReply, "the port was lost", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model = qxsim::ReceiverModel(c.faults);
    ASSERT_TRUE(transport.openDevice("/dev/ttyS0").ok);
    const std::uint64_t start = sched.now64();
    const PortResult r = apply({"Aspect=16:9 TV", "Auto Off=60", "Overscan H%=20"});
    EXPECT_EQ(r.exit, c.exit) << r.error;
    EXPECT_THAT(r.error, HasSubstr(c.reason));
    // A failure ends the apply within a few reply timeouts, never a hang.
    EXPECT_LT(sched.now64() - start, 10u * kTimeoutMs);
    if (c.unsent) {
      EXPECT_FALSE(r.not_applied.empty()) << "what was not applied is named";
    }
  }
}

TEST_F(CtlOperations, SettingsSentInOneLineFailTogether) {
  // The four projector port values go in one line; when it is not confirmed none of them is
  // applied, each is named once, and the apply stops there.
  model.faults().silent_word = "WP_DisplaySet[";
  const PortResult r =
      apply({"Aspect=Full", "Projector Baud Rate=9600", "Projector Data Bit=7",
             "Projector Parity=EVEN", "Projector Stop Bit=1", "Projector Display On=50 57"});
  EXPECT_EQ(r.exit, kExitNoReply);
  EXPECT_THAT(r.error, HasSubstr("no reply to the projector port settings"));
  EXPECT_THAT(r.applied, ::testing::ElementsAre("Aspect"));
  EXPECT_THAT(r.not_applied, ::testing::UnorderedElementsAre(
                                 "Projector Baud Rate", "Projector Data Bit", "Projector Parity",
                                 "Projector Stop Bit", "Projector Display On"));
  const std::string written(port.written.begin(), port.written.end());
  EXPECT_EQ(written.find("WP_DisplayOn["), std::string::npos);
}

TEST_F(CtlOperations, RepliesOfOtherWordsAndTheEchoAreNotTakenForTheAnswer) {
  // A late answer to another line and the echo of the query arrive before the real answer.
  model.faults().latency_ms = 30;
  port.inject(Bytes{'W', 'P', '_', 'X', '[', '1', ']', '$', '\r'}, 5);
  const std::string query = "WP_Aspect[?]$\r";
  port.inject(Bytes(query.begin(), query.end()), 10);
  const Reply reply = transport.transact(query, Expect{"WP_Aspect["});
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(reply.text, "WP_Aspect[" + model.value("WP_Aspect[") + "]$\r");
}

TEST_F(CtlOperations, NoiseBeforeSilenceIsReportedAsWhatItIs) {
  model.faults().silent = true;
  port.inject(Bytes{'x', 'y', 'z'}, 5);
  const Reply reply = transport.transact(std::string("WP_Aspect[?]$\r"), Expect{"WP_Aspect["});
  EXPECT_EQ(reply.status, Reply::Status::NoReply);
  EXPECT_EQ(reply.noise, "xyz");
}

TEST_F(CtlOperations, KeyPressesGoOutOneAnswerAtATime) {
  PortResult r;
  Wire wire(&transport, r);
  RunKey(wire, "plus", 3, r);
  EXPECT_EQ(r.exit, kExitOk);
  const std::string line(KeyLine(std::string(kKeyPlusWord)));
  EXPECT_EQ(std::string(port.written.begin(), port.written.end()), line + line + line);
}

}  // namespace
}  // namespace qx::ctl

namespace qx::ctl {
namespace {

TEST_F(CtlOperations, NoiseBeforeAReplyIsSetApartFromIt) {
  model.faults().garbage = "#~";
  const Reply reply = transport.transact(std::string("WP_Aspect[?]$\r"), Expect{"WP_Aspect["});
  ASSERT_TRUE(reply.ok()) << reply.other;
  EXPECT_EQ(reply.text, "WP_Aspect[Full]$\r");
  EXPECT_EQ(reply.noise, "#~");
}

TEST_F(CtlOperations, ALineSentWithoutWaitingWaitsForItsAnswerOrSaysItDidNotCome) {
  EXPECT_EQ(transport.sendNoWait(std::string("WP_AutoOff[30]$\r")), SendResult::Sent);
  model.faults().silent = true;
  EXPECT_EQ(transport.sendNoWait(std::string("WP_AutoOff[60]$\r")), SendResult::Unanswered);
}

}  // namespace
}  // namespace qx::ctl
