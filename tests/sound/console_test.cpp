// The console helpers (output and exit codes) and the parameter lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "sound/network.h"
#include "tests/sound/child.h"
#include "sound/sound.h"

namespace {

using soundtest::Outcome;
using soundtest::RunInChild;

// Quit ends the process, so each case runs in a child and is judged by its output and exit code.
// Code 0 drops the message. Any other code here adds one line break after the message, even when
// it already ends in one, hence the two at the end of the MOD case.
TEST(Quit, ZeroPrintsNothingAndOthersPrintTheMessageAndALineBreak) {
  struct Case { int code; const char* msg; std::string out; };
  for (const Case& c : {Case{0, "ignored", ""},
                        Case{1, "Error - invalid MOD file.\n", "Error - invalid MOD file.\n\n"},
                        Case{3, "x", "x\n"}}) {
    Outcome o = RunInChild([&] { Quit(c.code, c.msg); });
    EXPECT_EQ(o.out, c.out) << c.code;
    EXPECT_EQ(o.exitCode, c.code);
  }
}

TEST(Quit, FlushesWhatWasBufferedBefore) {
  // Standard output is a pipe in the child, so "before " waits in the stdio buffer. RunInChild
  // flushes only after a body that returns, so the text arrives in order only if ending through
  // Quit writes the buffer out.
  Outcome o = RunInChild([] {
    std::printf("before ");
    Quit(2, "gone");
  });
  EXPECT_EQ(o.out, "before gone\n");
  EXPECT_EQ(o.exitCode, 2);
}

TEST(WriteHelpers, PrintPlainText) {
  struct Case { std::function<void()> call; std::string out; };
  // The second argument of WriteHex does not pad: 255 with 4 gives "ff", not "00ff". Write must
  // not treat its text as a format, so "%d" comes out as it is.
  Case cases[] = {
      {[] { WriteHex(255, 4); }, "ff"},
      {[] { WriteHex(0, 2); }, "0"},
      {[] { WriteNumber(-5); }, "-5"},
      {[] { WriteLn(""); }, "\n"},
      {[] { WriteLn("abc"); }, "abc\n"},
      {[] { Write("%d"); }, "%d"},
  };
  for (const Case& c : cases) EXPECT_EQ(RunInChild(c.call).out, c.out);
}

TEST(ParameterList, NodesCopyTheirValuesInCallOrder) {
  auto* list = new ParameterList;
  list->Init();
  char text[] = "abc";
  list->AddString(text);
  text[0] = 'z';
  list->AddShortint(-2);
  list->AddInteger(0x01020304);
  list->AddByte(7);
  list->AddBoolean(1);
  list->AddChar('q');

  struct Expect { int size; int isPtr; };
  // The string's size of 4 is "abc" with its terminating zero, and it alone is marked as a
  // pointer.
  Expect expected[] = {{4, 1}, {2, 0}, {4, 0}, {1, 0}, {1, 0}, {1, 0}};
  Parameter* p = list->Parms;
  for (const Expect& e : expected) {
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Size, e.size);
    EXPECT_EQ(p->IsPtr, e.isPtr);
    p = p->Next;
  }
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(std::memcmp(list->Parms->Data, "abc", 4), 0);
  short s;
  std::memcpy(&s, list->Parms->Next->Data, 2);
  EXPECT_EQ(s, -2);
  int i;
  std::memcpy(&i, list->Parms->Next->Next->Data, 4);
  EXPECT_EQ(i, 0x01020304);
  list->Done();
}

TEST(ParameterList, ClearEmptiesAndTheListFillsAgain) {
  auto* list = new ParameterList;
  list->Init();
  list->Clear();
  EXPECT_EQ(list->Parms, nullptr);

  char block[3] = {1, 2, 3};
  Parameter* node = list->AddBuffer(3, block);
  EXPECT_EQ(list->Parms, node);
  // An empty buffer still gets a node of its own, linked after the first.
  Parameter* empty = list->AddBuffer(0, block);
  EXPECT_EQ(empty->Size, 0);
  EXPECT_EQ(empty->IsPtr, 1);
  EXPECT_EQ(node->Next, empty);
  list->Clear();
  EXPECT_EQ(list->Parms, nullptr);

  list->AddInteger(5);
  ASSERT_NE(list->Parms, nullptr);
  EXPECT_EQ(list->Parms->Next, nullptr);
  list->Done();
}

TEST(ParameterList, CallEntryPointsDoNothing) {
  auto* list = new ParameterList;
  list->Init();
  list->AddInteger(1);
  CallRemoteProc("s", "o", "p", list);
  CallLocalProc("o", "p", list);
  EXPECT_EQ(CallRemoteFunc("s", "o", "p", list), nullptr);
  EXPECT_EQ(CallLocalFunc("o", "p", list), nullptr);
  // The calls leave the list filled, so the caller still has to end it with Done.
  EXPECT_NE(list->Parms, nullptr);
  list->Done();
}

}  // namespace
