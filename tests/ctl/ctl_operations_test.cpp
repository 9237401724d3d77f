// qx-zenk-ctl's operations in process: the link's transport on the fake serial port, wired to the
// receiver model, in virtual time. The faults a receiver can show end in milliseconds here.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ctl/operations.h"
#include "ctl/setting_kinds.h"
#include "ctl_sources.h"
#include "fake/fake_platform.h"
#include "receiver/vocabulary.h"

namespace qx::ctl {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr std::uint32_t kTimeoutMs = 500;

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
  // Each query ends when its reply arrives: no pause of the window's, which serve its receive
  // step. (Virtual time: the fake receiver answers at once.)
  EXPECT_EQ(sched.now64() - start, 0u);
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
  // applied, each is named once, and the apply stops there. The receiver answers the three
  // queries of the first read (Aspect, the port line, Display On) and the Aspect setting.
  model.faults().silent_after = 4;
  const PortResult r =
      apply({"Aspect=16:9 TV", "Projector Baud Rate=9600", "Projector Data Bit=7",
             "Projector Parity=EVEN", "Projector Stop Bit=1", "Projector Display On=50 57"});
  EXPECT_EQ(r.exit, kExitNoReply);
  EXPECT_THAT(r.error, HasSubstr("no reply to the projector port settings"));
  EXPECT_THAT(r.applied, ::testing::ElementsAre("Aspect"));
  EXPECT_THAT(r.not_applied, ::testing::UnorderedElementsAre(
                                 "Projector Baud Rate", "Projector Data Bit", "Projector Parity",
                                 "Projector Stop Bit", "Projector Display On"));
  const std::string written(port.written.begin(), port.written.end());
  EXPECT_EQ(written.find("WP_DisplayOn[2,"), std::string::npos) << "nothing sent after it";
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

// A peer that sends without pause while a reply is awaited: the transaction ends at its wait,
// keeps no more than a reply holds, and names the cause with the count.
TEST_F(CtlOperations, AFloodDuringTheWaitIsCountedNotKeptAndNamed) {
  constexpr std::size_t kPiece = 8 * 1024;
  const Bytes junk(kPiece, 'j');
  Bytes frames;  // framed lines of another word, without end
  while (frames.size() < kPiece)
    for (char c : std::string("WP_X[1]$\r")) frames.push_back(static_cast<std::uint8_t>(c));
  const std::string reply = "WP_Aspect[" + model.value("WP_Aspect[") + "]$\r";
  struct Case {
    const char* what;
    const Bytes& piece;
    bool reply_after;  // the receiver's reply follows the flood
    Reply::Status status;
  };
  const std::vector<Case> cases = {
      {"junk", junk, false, Reply::Status::NoReply},
      {"lines of another word", frames, false, Reply::Status::WrongWord},
      {"junk, then the reply", junk, true, Reply::Status::Ok},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model.faults().silent = true;
    ASSERT_TRUE(transport.openDevice("/dev/ttyS0").ok);
    // A piece every 5 ms, past the end of the wait (the reply, when it comes, after 20 pieces).
    const int pieces = c.reply_after ? 20 : 2 * static_cast<int>(kTimeoutMs) / 5;
    for (int i = 1; i <= pieces; ++i) port.inject(c.piece, static_cast<std::uint32_t>(5 * i));
    if (c.reply_after) port.inject(Bytes(reply.begin(), reply.end()), 101);
    const std::uint64_t start = sched.now64();
    const Reply r = transport.transact(std::string("WP_Aspect[?]$\r"), Expect{"WP_Aspect["});
    EXPECT_EQ(r.status, c.status);
    EXPECT_LE(r.noise.size(), kReplyBound);
    if (c.reply_after) {
      EXPECT_EQ(r.text, reply);
      EXPECT_TRUE(r.flood.empty()) << "a reply came: nothing to blame";
      EXPECT_EQ(r.noise.size() + r.noise_dropped, 20 * kPiece);
      continue;
    }
    EXPECT_EQ(sched.now64() - start, kTimeoutMs) << "the wait ends on time";
    // Every piece within the wait is counted (the one due at its very end too).
    const std::uint64_t counted = kTimeoutMs / 5 * c.piece.size();
    EXPECT_EQ(r.flood, "the port sends data without pause (" + std::to_string(counted) +
                           " bytes in " + std::to_string(kTimeoutMs) +
                           " ms): not a receiver, or the wrong port");
    PortResult result;
    Wire wire(&transport, result);
    RunInfo(wire, result);
    EXPECT_EQ(result.exit, kExitNoReply);
    EXPECT_THAT(result.error,
                HasSubstr("no reply to the receiver firmware query: the port sends data without "
                          "pause ("));
    sched.advance(2 * kTimeoutMs);  // the rest of the flood passes
  }
}

TEST_F(CtlOperations, KeyPressesGoOutOneAnswerAtATime) {
  PortResult r;
  Wire wire(&transport, r);
  RunKey(wire, "plus", 3, r);
  EXPECT_EQ(r.exit, kExitOk);
  const std::string line(KeyLine(std::string(kKeyPlusWord)));
  EXPECT_EQ(std::string(port.written.begin(), port.written.end()), line + line + line);
}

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

// What a receiver holds, as the shown text of each setting named, taken from the model's values
// (a receiver that hung up answers nothing more).
std::map<std::string, std::string> holds(const qxsim::ReceiverModel& model,
                                         const std::vector<std::string>& names) {
  std::map<std::string, std::string> out;
  for (const std::string& name : names) {
    const Setting* s = FindSetting(name);
    const std::string reply = s->word + model.value(s->word) + "]$\r";
    ReadValue v{s, std::nullopt, {}};
    EXPECT_FALSE(s->rules().fromReply(*s, reply, sources(), v).has_value()) << name;
    out[s->name] = v.shown.value_or("(none)");
  }
  return out;
}

// One apply on a link of its own to model.
PortResult applyOnce(qxsim::ReceiverModel& model, const ParsedSettings& settings) {
  fake::Scheduler sched;
  fake::FakeSerialPort port{sched, model};
  Transport transport{port, sched, sched, TransportTiming::Timeout(kTimeoutMs)};
  EXPECT_TRUE(transport.openDevice("/dev/ttyS0").ok);
  PortResult r;
  Wire wire(&transport, r);
  RunApply(wire, sources(), settings, r);
  return r;
}

// Many applies of random settings against receivers with random faults (silent or hanging up
// after a random line, a setting not kept). Exit 0 only when the receiver holds every wanted
// value; otherwise every setting's state is true of the receiver afterwards.
TEST(CtlSoak, EveryApplyTellsTheTruthAboutEverySetting) {
  std::mt19937 random(20261213);
  const std::vector<std::vector<std::string>> choices = {
      {"Aspect=Full", "Aspect=16:9 TV"},
      {"Auto Off=Off", "Auto Off=30", "Auto Off=60"},
      {"Overscan H%=0", "Overscan H%=20", "Overscan H%=45"},
      {"Overscan Enable=Yes", "Overscan Enable=No"},
  };
  const char* unstored_words[] = {"", "WP_Aspect[", "WP_AutoOff[", "WP_OverscanH["};
  const std::vector<std::string> names = {"Aspect", "Auto Off", "Overscan H%", "Overscan Enable"};
  int verified = 0, failed = 0;
  for (int run = 0; run < 300; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    qxsim::ReceiverModel model;
    // A random starting state, so that some settings are already held.
    std::vector<std::string> start;
    for (const auto& c : choices) start.push_back(c[random() % c.size()]);
    ASSERT_EQ(applyOnce(model, ParseAssignments(start, sources())).exit, kExitOk);
    const auto before = holds(model, names);
    std::vector<std::string> wanted;
    for (const auto& c : choices)
      if (random() % 3 != 0) wanted.push_back(c[random() % c.size()]);
    if (wanted.empty()) wanted.push_back(choices[0][1]);
    qxsim::Faults f;
    switch (random() % 4) {
      case 0:
        f.silent_after = static_cast<int>(random() % 12);
        break;
      case 1:
        f.hang_up_after = static_cast<int>(random() % 12);
        break;
      case 2:
        f.unstored_word = unstored_words[random() % 4];
        break;
      default:
        break;
    }
    model.faults() = f;
    const ParsedSettings parsed = ParseAssignments(wanted, sources());
    ASSERT_THAT(parsed.problems, IsEmpty());
    const PortResult r = applyOnce(model, parsed);
    const auto after = holds(model, names);
    std::string story = "exit " + std::to_string(r.exit) + " " + r.error + ";";
    for (const auto& w : wanted) story += " " + w;
    SCOPED_TRACE(story);
    ASSERT_EQ(r.settings.size(), parsed.items.size());
    for (const SettingReport& s : r.settings) {
      const std::string& name = s.setting->name;
      SCOPED_TRACE(name + " " + StateText(s.state));
      const bool held = SameText(after.at(name), s.wanted);
      switch (s.state) {
        case SettingState::Changed:
        case SettingState::Unchanged:
          EXPECT_TRUE(held) << "the receiver has " << after.at(name);
          break;
        case SettingState::Failed:
          EXPECT_FALSE(held);
          break;
        case SettingState::NotSent:
          EXPECT_EQ(after.at(name), before.at(name)) << "a setting not sent is as it was";
          break;
        case SettingState::NotVerified:
          break;  // sent; the receiver may or may not have taken it
      }
    }
    if (r.exit == kExitOk) {
      ++verified;
      for (const SettingReport& s : r.settings)
        EXPECT_TRUE(SameText(after.at(s.setting->name), s.wanted));
    } else {
      ++failed;
      EXPECT_FALSE(r.error.empty());
    }
  }
  // Both kinds of outcome were met, or the faults were not what this test is about.
  EXPECT_GT(verified, 20);
  EXPECT_GT(failed, 20);
}

// An interrupt (SIGINT, SIGTERM) during an apply lets the transaction under way finish, sends
// nothing more and says what became of each setting.
TEST_F(CtlOperations, AnInterruptEndsAfterTheTransactionUnderWay) {
  std::atomic<bool> stop{false};
  model.faults().latency_ms = 10;
  // The first read takes three queries of 10 ms; the interrupt comes while the first setting's
  // line waits for its answer.
  sched.at(sched.now64() + 35, [&stop] { stop = true; });
  PortResult r;
  Wire wire(&transport, r, WireOptions{0, &stop, {}});
  RunApply(wire, sources(),
           ParseAssignments({"Aspect=16:9 TV", "Overscan H%=20", "Auto Off=60"}, sources()), r);
  EXPECT_EQ(r.exit, kExitInterrupted);
  ASSERT_EQ(r.settings.size(), 3u);
  EXPECT_EQ(r.settings[0].state, SettingState::NotVerified);
  EXPECT_EQ(r.settings[1].state, SettingState::NotSent);
  EXPECT_EQ(r.settings[2].state, SettingState::NotSent);
  EXPECT_EQ(model.value("WP_Aspect["), "16:9") << "the line under way was answered";
  EXPECT_EQ(model.value("WP_AutoOff["), "0") << "nothing was sent after the interrupt";
}

// The progress an apply reports: each phase from 0 to its whole, the sending phase only over the
// settings that differ.
TEST_F(CtlOperations, ApplyReportsItsProgressThroughEachPhase) {
  ASSERT_EQ(apply({"Auto Off=60", "Overscan H%=10"}).exit, kExitOk);
  std::vector<std::string> seen;
  PortResult r;
  Wire wire(&transport, r,
            WireOptions{0, nullptr, [&seen](const std::string& s) { seen.push_back(s); }});
  RunApply(wire, sources(), ParseAssignments({"Auto Off=60", "Overscan H%=20"}, sources()), r);
  ASSERT_EQ(r.exit, kExitOk) << r.error;
  EXPECT_THAT(seen,
              ::testing::ElementsAre("reading 0/2", "reading 1/2", "reading 2/2", "sending 0/1",
                                     "sending 1/1", "verifying 0/1", "verifying 1/1"));
}

}  // namespace
}  // namespace qx::ctl
