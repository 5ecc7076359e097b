// The event handlers of the project's windows run through this: memory exhaustion is told through
// the project's prompts and goes no further, since no exception may leave a Qt event handler. A
// window without a project has nobody to tell; the handler just ends.
#pragma once

#include <new>

#include "framework/document.h"
#include "framework/out_of_memory.h"

namespace korvanel {

template <class Body>
void GuardViewEvent(const View& view, Body&& body) {
  if (Document* doc = view.GetDocument()) {
    GuardOutOfMemory(doc->prompts(), body);
    return;
  }
  try {
    body();
  } catch (const std::bad_alloc&) {
  }
}

}  // namespace korvanel
