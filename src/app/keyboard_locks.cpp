/*
 * Reads the lock states through two Xlib functions looked up at run time. ReadKeyboardLocks gets
 * them from LoadXkb, which does its work once, and asks IndicatorOn for each lock; when a step
 * fails, the locks are reported as off.
 */
#include "app/keyboard_locks.h"

#include <dlfcn.h>

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

namespace korvanel {
namespace {

#if QT_CONFIG(xcb)
// Xlib is not linked: the xcb platform plugin has loaded it, and only these two entries are used.
using XInternAtomFunction = unsigned long (*)(Display*, const char*, int);
using XkbGetNamedIndicatorFunction = int (*)(Display*, unsigned long, int*, int*, void*, int*);

struct Xkb {
  XInternAtomFunction internAtom = nullptr;
  XkbGetNamedIndicatorFunction namedIndicator = nullptr;
  unsigned long caps = 0, num = 0, scroll = 0;
  Display* display = nullptr;
};

Xkb* LoadXkb() {
  static Xkb xkb;
  static bool tried = false;
  // A failed first attempt is final: later calls return null without searching again.
  if (tried) return xkb.namedIndicator != nullptr ? &xkb : nullptr;
  tried = true;
  auto* x11 =
      qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->display() == nullptr) return nullptr;
  // RTLD_NOLOAD yields a handle only if the library is already in the process. It is not closed,
  // so the function pointers stay valid.
  void* library = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr) return nullptr;
  xkb.internAtom = reinterpret_cast<XInternAtomFunction>(dlsym(library, "XInternAtom"));
  xkb.namedIndicator =
      reinterpret_cast<XkbGetNamedIndicatorFunction>(dlsym(library, "XkbGetNamedIndicator"));
  if (xkb.internAtom == nullptr || xkb.namedIndicator == nullptr) {
    // namedIndicator doubles as the success mark for later calls, so it must not stay set when
    // only internAtom is missing.
    xkb.namedIndicator = nullptr;
    return nullptr;
  }
  xkb.display = x11->display();
  xkb.caps = xkb.internAtom(xkb.display, "Caps Lock", 0);
  xkb.num = xkb.internAtom(xkb.display, "Num Lock", 0);
  xkb.scroll = xkb.internAtom(xkb.display, "Scroll Lock", 0);
  return &xkb;
}

bool IndicatorOn(Xkb& xkb, unsigned long atom) {
  int index = 0, on = 0;
  // on counts only if the call reports that the indicator was found.
  if (atom == 0 || !xkb.namedIndicator(xkb.display, atom, &index, &on, nullptr, nullptr)) {
    return false;
  }
  return on != 0;
}
#endif

}  // namespace

KeyboardLocks ReadKeyboardLocks() {
  KeyboardLocks locks;
#if QT_CONFIG(xcb)
  if (Xkb* xkb = LoadXkb()) {
    locks.capsLock = IndicatorOn(*xkb, xkb->caps);
    locks.numLock = IndicatorOn(*xkb, xkb->num);
    locks.scrollLock = IndicatorOn(*xkb, xkb->scroll);
  }
#endif
  return locks;
}

}  // namespace korvanel
