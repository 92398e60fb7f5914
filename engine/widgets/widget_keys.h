// Key codes and control characters the engine's widgets react to. Key codes are the
// classic virtual-key numbers the application passes to KeyDown/KeyUp (the platform
// layer produces them); control characters arrive through KeyChar as the classic key
// translation makes them (Backspace 8, Enter 13, Escape 27, Ctrl+letter 1..26).
#pragma once

namespace Kivo {

// KeyDown / KeyUp codes.
inline constexpr int kKeyBackspace = 0x08;
inline constexpr int kKeyTab = 0x09;
inline constexpr int kKeyReturn = 0x0D;
inline constexpr int kKeyShift = 0x10;
inline constexpr int kKeyControl = 0x11;
inline constexpr int kKeyEscape = 0x1B;
inline constexpr int kKeyPageUp = 0x21;
inline constexpr int kKeyPageDown = 0x22;
inline constexpr int kKeyEnd = 0x23;
inline constexpr int kKeyHome = 0x24;
inline constexpr int kKeyLeft = 0x25;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyRight = 0x27;
inline constexpr int kKeyDown = 0x28;
inline constexpr int kKeyInsert = 0x2D;
inline constexpr int kKeyDelete = 0x2E;

// KeyChar control characters.
inline constexpr char kCharBackspace = 8;
inline constexpr char kCharEnter = 13;
inline constexpr char kCharEscape = 27;
// Ctrl + letter: letter - 'A' + 1.
inline constexpr char CtrlChar(char letter) { return static_cast<char>(letter - 'A' + 1); }

}  // namespace Kivo
