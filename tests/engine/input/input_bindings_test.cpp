// Bindings of several modes on one target, and joystick bindings without a joystick.

#include "engine/input/qninput.h"
#include "engine/input/qninputmap.h"

#include <gtest/gtest.h>

namespace {

TEST(Bindings, ModesOnOneTarget) {
  QNINPUTMAP::Create(4);
  QNINPUTBINDING& t = *QNINPUTMAP::Binding(0);
  QNINPUTBINDING& r = *QNINPUTMAP::Binding(1);
  r.Target = &t;
  r.Minimum = r.Maximum = 0;

  r.Mode = QNINPUT_PEAK;
  QNINPUTMAP::Apply(r, 2);
  QNINPUTMAP::Apply(r, 1);
  EXPECT_EQ(t.Value, 2.0f);
  QNINPUTMAP::Apply(r, 0);
  EXPECT_EQ(t.Value, 2.0f);
  QNINPUTMAP::Apply(r, -3);
  EXPECT_EQ(t.Value, -3.0f);

  r.Mode = QNINPUT_LATCH;
  r.Scale = 0.5f;
  QNINPUTMAP::Apply(r, 4);
  EXPECT_EQ(t.Value, 2.0f);
  QNINPUTMAP::Apply(r, 0);
  EXPECT_EQ(t.Value, 2.0f);  // the last non-zero input stays
  r.Scale = 0;
  QNINPUTMAP::Apply(r, 1);
  EXPECT_EQ(t.Value, 0.0f);  // a non-zero raw latches even a zero value

  r.Mode = QNINPUT_TOGGLE;
  r.Scale = 1;
  QNINPUTMAP::Apply(r, 5);
  EXPECT_EQ(t.Value, 5.0f);
  QNINPUTMAP::Apply(r, 0);
  EXPECT_EQ(t.Value, 5.0f);
  QNINPUTMAP::Apply(r, 5);
  EXPECT_EQ(t.Value, 0.0f);

  r.Mode = 9;  // unknown mode: unchanged, but still clamped by r's bounds
  t.Value = 50;
  r.Minimum = -1;
  r.Maximum = 1;
  QNINPUTMAP::Apply(r, 7);
  EXPECT_EQ(t.Value, 1.0f);

  // Two records on one target: the later set wins.
  QNINPUTBINDING& a = *QNINPUTMAP::Binding(2);
  QNINPUTBINDING& b = *QNINPUTMAP::Binding(3);
  a.Target = b.Target = &t;
  QNINPUTMAP::Apply(a, 1);
  QNINPUTMAP::Apply(b, 0);
  EXPECT_EQ(t.Value, 0.0f);
  QNINPUTMAP::Free();
}

TEST(Bindings, JoystickBindingsReadZeroWithoutJoystick) {
  QNJOYSTICK::Close();
  QNINPUTMAP::Create(3);
  QNINPUTROW rows[] = {
      {0, QNINPUT_JOYSTICK, QNINPUT_AXIS, 0, 1.0f, -1, 0, QNINPUT_SET, 0, 0},
      {1, QNINPUT_JOYSTICK, QNINPUT_BUTTON, 0, 1.0f, -1, 1, QNINPUT_SET, 0, 0},
      {2, QNINPUT_JOYSTICK, QNINPUT_BUTTON, 31, 1.0f, -1, 0, QNINPUT_SET, 0, 0},
  };
  QNINPUTMAP::Write(rows, 3);
  for (int i = 0; i < 3; ++i) QNINPUTMAP::Binding(i)->Value = 5;
  QNINPUTMAP::EvaluateAll(0.02f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(QNINPUTMAP::Value(i), 0.0f) << i;
  QNINPUTMAP::Free();
}

}  // namespace
