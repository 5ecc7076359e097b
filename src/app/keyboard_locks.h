// The states of Caps Lock, Num Lock and Scroll Lock for the status bar's indicators. Qt does not
// report lock states; on X11 they are read from the keyboard extension of the display Qt opened,
// elsewhere they are unknown (all off).
#pragma once

namespace korvanel {

struct KeyboardLocks {
  bool capsLock = false;
  bool numLock = false;
  bool scrollLock = false;
};

KeyboardLocks ReadKeyboardLocks();

}  // namespace korvanel
