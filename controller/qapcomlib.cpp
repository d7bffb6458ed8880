/*
 * Keeps an atomic override pointer that takes precedence over the library's own instance until
 * reset to null.
 */
#include "controller/qapcomlib.h"
#include <atomic>

namespace {
std::atomic<IQapCom*> g_library{nullptr};
}

IQapCom& QapCom() {
  IQapCom* lib = g_library.load();
  return lib ? *lib : *QapComLibrary();
}

void SetQapComLibrary(IQapCom* library) { g_library.store(library); }
