// Memory exhaustion is std::bad_alloc; every command catches it here and tells the user, so no
// exception ever leaves an event handler.
#pragma once

#include <new>

#include "framework/prompts.h"

namespace korvanel {

inline constexpr const char* kOutOfMemoryMessage = "Out of Memory. Please consult the manual.";

// Runs body; on std::bad_alloc shows the out-of-memory message and returns false.
template <class Body>
bool GuardOutOfMemory(Prompts& prompts, Body&& body) {
  try {
    body();
    return true;
  } catch (const std::bad_alloc&) {
    prompts.Message(kOutOfMemoryMessage);
    return false;
  }
}

}  // namespace korvanel
