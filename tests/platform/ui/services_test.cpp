// The services below the windows (boxes, the event loop, descriptor watches, timers) on the headless backend.
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/ui/services.h"
#include "platform/ui/testing/ui_testing.h"

namespace stx::ui {
namespace {

using ServicesTest = uitest::UiTest;
using RealTimeServicesTest = uitest::RealTimeUiTest;

TEST_F(ServicesTest, ScriptedMessageBoxesAnswerInOrderAndAreRecorded) {
  // One entry answers both of the identical boxes below; the second entry has its turn only after
  // that.
  ui->ExpectMsgBox(Containing("НЕПРАВИЛЬНО НАЗНАЧЕН"), vbOK).Times(2);
  ui->ExpectMsgBox(Exactly("Загрузить программу?\r\nДа или нет"), vbNo).WithTitle(Exactly("Старт"));
  EXPECT_EQ(MsgBox("НЕПРАВИЛЬНО НАЗНАЧЕН ПРИНТЕР", vbOKOnly | vbSystemModal), vbOK);
  EXPECT_EQ(MsgBox("НЕПРАВИЛЬНО НАЗНАЧЕН ПРИНТЕР", vbOKOnly | vbSystemModal), vbOK);
  EXPECT_EQ(MsgBox(std::string("Загрузить программу?") + vbCrLf + "Да или нет", vbYesNo | vbQuestion, "Старт"), vbNo);
  ASSERT_EQ(ui->Boxes().size(), 3u);
  EXPECT_EQ(ui->Boxes()[0].title, "StendixR");  // no title given: the application's
  // The style is recorded as it was passed; vbOKOnly is 0 and so leaves no trace in it.
  EXPECT_EQ(ui->Boxes()[0].buttons, vbSystemModal);
  EXPECT_EQ(ui->Boxes()[2].title, "Старт");
  EXPECT_TRUE(ui->Boxes()[2].expected);
}

TEST_F(ServicesTest, UnexpectedBoxFailsWithItsTextAndGetsTheNeutralAnswer) {
  int answer = 0;
  // The macro passes only if the statement raises exactly one failure with this text. Line breaks
  // appear escaped in the message, hence the doubled backslashes.
  EXPECT_NONFATAL_FAILURE(answer = MsgBox("Нет связи с прибором\r\nGT10, зав. № 123", vbRetryCancel, "ReadRSV"),
                          "Нет связи с прибором\\r\\nGT10, зав. № 123");
  // The neutral answer is the one Escape would give: Cancel here, No for the Yes/No box below.
  EXPECT_EQ(answer, vbCancel);
  EXPECT_FALSE(ui->Boxes().back().expected);

  // A box out of order is just as unexpected, and the failure names what the script waited for.
  ui->ExpectMsgBox(Containing("первый"), vbOK);
  EXPECT_NONFATAL_FAILURE(answer = MsgBox("второй", vbYesNo), "next in the script: message box containing \"первый\"");
  EXPECT_EQ(answer, vbNo);
  // The unexpected box used up nothing, so the entry for "первый" is still waiting and answers
  // now.
  EXPECT_EQ(MsgBox("первый"), vbOK);
}

TEST_F(ServicesTest, UnusedAnswerFailsAtTheEnd) {
  ui->ExpectMsgBox(Containing("никогда"), vbOK);
  ui->ExpectMsgBox(Containing("всегда"), vbYes).Repeatedly();
  // Only the counted entry is reported. The standing one may stay unused, and a second failure
  // would make the macro itself fail.
  EXPECT_NONFATAL_FAILURE(ui->VerifyScript(), "containing \"никогда\" was not shown");
}

TEST_F(ServicesTest, StandingAnswerCanBePassedOverButACountedOneCannot) {
  // A standing entry does not hold up those after it, and it goes on answering once a later one
  // has been used, as the third box shows.
  ui->ExpectMsgBox(Containing("Повторить"), vbRetry).Repeatedly();
  ui->ExpectMsgBox(Containing("Готово"), vbOK);
  EXPECT_EQ(MsgBox("Повторить запись?", vbRetryCancel), vbRetry);
  EXPECT_EQ(MsgBox("Готово"), vbOK);
  EXPECT_EQ(MsgBox("Повторить запись?", vbRetryCancel), vbRetry);
}

TEST_F(ServicesTest, AnswerThatIsNotAButtonOfTheBoxFails) {
  ui->ExpectMsgBox(Containing("Да?"), vbOK);
  EXPECT_NONFATAL_FAILURE(MsgBox("Да?", vbYesNo), "not a button");
}

TEST_F(ServicesTest, InputBoxAnswersTextOrCancel) {
  ui->ExpectInputBox(Containing("Имя"), "Иванов");
  ui->ExpectInputBox(Containing("Имя"), std::nullopt);
  EXPECT_EQ(InputBox("Имя оператора", "Вход", "x"), "Иванов");
  // Cancel gives an empty string, not the default text "x".
  EXPECT_EQ(InputBox("Имя оператора", "Вход", "x"), "");
  // Starts as something other than empty, so that the check below proves the call returned "".
  std::string got = "-";
  EXPECT_NONFATAL_FAILURE(got = InputBox("Давление"), "unexpected input box \"Давление\"");
  EXPECT_EQ(got, "");
}

TEST(MsgBoxButtonsTable, ButtonsAndEscapeAnswers) {
  struct Row { int style; std::vector<int> buttons; int escape; };
  // Icon, default button and modality flags are mixed in to show that they change neither the
  // buttons nor the Escape answer. A box without Cancel still has such an answer: Abort or No, or
  // OK when that is the sole button.
  const Row rows[] = {
      {vbOKOnly, {vbOK}, vbOK},
      {vbOKCancel | vbExclamation, {vbOK, vbCancel}, vbCancel},
      {vbAbortRetryIgnore, {vbAbort, vbRetry, vbIgnore}, vbAbort},
      {vbYesNoCancel | vbDefaultButton3, {vbYes, vbNo, vbCancel}, vbCancel},
      {vbYesNo | vbQuestion | vbSystemModal, {vbYes, vbNo}, vbNo},
      {vbRetryCancel | vbCritical, {vbRetry, vbCancel}, vbCancel},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(MsgBoxButtons(r.style), r.buttons) << r.style;
    EXPECT_EQ(MsgBoxEscapeAnswer(r.style), r.escape) << r.style;
  }
}

TEST_F(ServicesTest, TimersFireInsideDoEventsOnTheDrivenClock) {
  std::vector<std::pair<char, int64_t>> ticks;
  TimerId a = StartTimer(100, [&] { ticks.emplace_back('a', NowMs()); });
  StartTimer(250, [&] { ticks.emplace_back('b', NowMs()); });
  EXPECT_EQ(StartTimer(0, [] {}), 0);  // interval 0: no timer

  // Advance only moves the clock; due timers are called when the loop is pumped. A timer of 100 ms
  // is not due at 99.
  ui->Advance(99);
  DoEvents();
  EXPECT_TRUE(ticks.empty());
  ui->Advance(1);
  EXPECT_TRUE(ticks.empty());  // the clock passing alone dispatches nothing
  DoEvents();
  ASSERT_EQ(ticks.size(), 1u);
  EXPECT_EQ(ticks[0], std::make_pair('a', int64_t(100)));

  // Wait runs the clock on through every due time in turn.
  ticks.clear();
  // The clock goes from 100 to 300, and each handler sees its own due time in NowMs(). A timer due
  // exactly at the end still fires.
  Wait(200);
  EXPECT_EQ(ticks, (std::vector<std::pair<char, int64_t>>{{'a', 200}, {'b', 250}, {'a', 300}}));

  // A timer that fell behind fires once, not once per missed interval.
  ticks.clear();
  StopTimer(a);
  // The clock jumps from 300 to 1300, past the due times 500, 750, 1000 and 1250 of the 250 ms
  // timer, which gives a single call at 1300.
  ui->Advance(1000);
  DoEvents();
  EXPECT_EQ(ticks, (std::vector<std::pair<char, int64_t>>{{'b', 1300}}));
}

TEST_F(ServicesTest, TimerMayStopItselfAndIsNotReentered) {
  int n = 0;
  TimerId id = 0;
  // The handler reads id by reference, because its value is known only once StartTimer has
  // returned.
  id = StartTimer(10, [&] {
    ++n;
    // Five intervals pass in this wait, yet n does not grow until the handler has returned.
    Wait(50);  // a handler that pumps the loop is not called again from inside itself
    if (n == 2) StopTimer(id);
  });
  Wait(200);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(ui->TimerCount(), 0);
}

TEST_F(ServicesTest, PostedCallsRunOnTheNextTurn) {
  std::string order;
  Post([&] {
    order += "1";
    // Posted while a turn is running, this call is left for the next one, so a handler that keeps
    // posting cannot hold DoEvents forever.
    Post([&] { order += "3"; });
  });
  Post([&] { order += "2"; });
  DoEvents();
  EXPECT_EQ(order, "12");
  DoEvents();
  EXPECT_EQ(order, "123");
}

TEST_F(ServicesTest, FdWatchFiresWhenDataArrivesAndWhenThePeerCloses) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int calls = 0;
  std::string got;
  bool eof = false;
  // A closed writing end also makes the pipe readable, and read then returns 0. That is how the
  // handler tells the end from data.
  WatchId id = WatchFd(p[0], [&] {
    ++calls;
    char buf[64];
    ssize_t n = read(p[0], buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
    if (n == 0) eof = true;
  });
  DoEvents();
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(write(p[1], "abc", 3), 3);
  DoEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(got, "abc");
  close(p[1]);
  DoEvents();
  EXPECT_TRUE(eof);
  // The end of a pipe stays readable, so the watch would go on firing if it were kept. It is
  // removed before its descriptor is closed.
  UnwatchFd(id);
  int before = calls;
  DoEvents();
  EXPECT_EQ(calls, before);
  close(p[0]);
}

TEST_F(ServicesTest, WatchRemovedByAnotherWatchOfTheSameTurnIsNotCalled) {
  int a[2], b[2];
  ASSERT_EQ(pipe(a), 0);
  ASSERT_EQ(pipe(b), 0);
  WatchId wb = 0;
  int bCalls = 0;
  WatchFd(a[0], [&] {
    char c;
    (void)!read(a[0], &c, 1);
    // Both pipes have data before the turn starts, so the second watch may already be found ready
    // when this removes it; it must still not be called. The handler takes wb by reference, as
    // that watch is made later.
    UnwatchFd(wb);
  });
  wb = WatchFd(b[0], [&] { ++bCalls; });
  ASSERT_EQ(write(a[1], "x", 1), 1);
  ASSERT_EQ(write(b[1], "y", 1), 1);
  DoEvents();
  EXPECT_EQ(bCalls, 0);
  for (int fd : {a[0], a[1], b[0], b[1]}) close(fd);
}

TEST_F(RealTimeServicesTest, PseudoTerminalReceiveEventsDuringWait) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string got;
  WatchFd(master, [&] {
    char buf[64];
    ssize_t n = read(master, buf, sizeof buf);
    if (n > 0) got.append(buf, size_t(n));
  });
  // The peer answers 30 ms later, from a timer of the same loop.
  int64_t start = NowMs();
  // The timer repeats every 30 ms; the test for an empty got keeps it from answering again once
  // the reply has been read.
  StartTimer(30, [&] {
    // The "!" uses the result of write, since GCC can warn about an ignored one even after a cast
    // to void.
    if (got.empty()) (void)!write(slave, "OK\r", 3);
  });
  while (got.find('\r') == std::string::npos && NowMs() - start < 2000) Wait(5);
  EXPECT_NE(got.find("OK"), std::string::npos);
  // The answer cannot come before the timer's first call, so a shorter time would mean that the
  // timer fired early.
  EXPECT_GE(NowMs() - start, 30);
  close(slave);
  close(master);
}

TEST_F(ServicesTest, Hourglass) {
  EXPECT_FALSE(Hourglass());
  SetHourglass(true);
  EXPECT_TRUE(Hourglass());
  SetHourglass(false);
  EXPECT_FALSE(Hourglass());
}

}  // namespace
}  // namespace stx::ui
