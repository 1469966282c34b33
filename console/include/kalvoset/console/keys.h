// Key codes delivered by key wait, key poll and last key.
#pragma once

namespace kalvoset::key {

inline constexpr int kNone = 0;
inline constexpr int kHome = 1;
inline constexpr int kPgDn = 3;
inline constexpr int kRight = 4;
inline constexpr int kUp = 5;
inline constexpr int kEnd = 6;
inline constexpr int kDel = 7;
inline constexpr int kBackspace = 8;
inline constexpr int kTab = 9;
inline constexpr int kEnter = 13;
inline constexpr int kCtrlN = 14;
inline constexpr int kCtrlO = 15;
inline constexpr int kCtrlR = 18;
inline constexpr int kCtrlU = 21;
inline constexpr int kLeft = 19;
inline constexpr int kIns = 22;
inline constexpr int kCtrlEnd = 23;
inline constexpr int kDown = 24;
inline constexpr int kCtrlY = 25;
inline constexpr int kCtrlZ = 26;
inline constexpr int kEsc = 27;
inline constexpr int kF1 = 28;
inline constexpr int kCtrlHome = 29;
inline constexpr int kCtrlPgDn = 30;
inline constexpr int kCtrlPgUp = 31;
inline constexpr int kSpace = 32;
inline constexpr int kF2 = -1;
inline constexpr int kF3 = -2;
inline constexpr int kF4 = -3;
inline constexpr int kF5 = -4;
inline constexpr int kF6 = -5;
inline constexpr int kF7 = -6;
inline constexpr int kF8 = -7;
inline constexpr int kF9 = -8;
inline constexpr int kF10 = -9;
// Page Up has a code of its own, so it never acts as Ctrl-R on the editing screen.
inline constexpr int kPgUp = 280;
inline constexpr int kShiftTab = 271;

// Ctrl-A .. Ctrl-Z give 1 .. 26.
constexpr int ctrl(char letter) {
  return (letter | 0x20) - 'a' + 1;
}

}  // namespace kalvoset::key
