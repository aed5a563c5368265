#pragma once
// The fixture of the tests of presses shorter than a frame: the input devices open over the
// scripted event source, the pointer in the middle of a 640 x 480 range, and one frame's input.

#include "engine/input/qninput.h"
#include "engine/input/qninputmap.h"
#include "platform/events.h"
#include "platform/test_events.h"
#include "platform/window.h"

#include <gtest/gtest.h>

class ShortInput : public ::testing::Test {
 protected:
  void SetUp() override {
    script.Install();
    QNINPDEV::Open();
    QNKEYBOARD::Open(false);
    QNMOUSE::Open(false);
    for (int i = 0; i < 3; ++i) {
      QNMOUSE::LowerBound[i] = i == 2 ? -1000.0f : 0.0f;
      QNMOUSE::UpperBound[i] = i == 0 ? 640.0f : i == 1 ? 480.0f : 1000.0f;
      QNMOUSE::Position[i] = QNMOUSE::UpperBound[i] / 2;
    }
    QNMOUSE::Poll();
  }
  void TearDown() override {
    PlatformClearPresentation();
    QNINPUTMAP::Free();
    QNMOUSE::Close();
    QNKEYBOARD::Close();
    QNINPDEV::Close();
    script.Uninstall();
  }
  // One frame's input: the pump takes what the player did, then the devices are polled.
  void Frame() {
    PlatformPumpMessages();
    script.Advance();
    QNKEYBOARD::Poll();
    QNMOUSE::Poll();
    QNINPUTMAP::EvaluateAll(0.02f);
  }
  PlatformScriptedEvents script;
};
