/*
 * Opens the two shared libraries with dlopen and hands out the addresses of their exports on
 * demand. A bound call reaches Resolve, which reuses the slot's cached address or gets the library
 * handle from Load and looks the name up with dlsym. Success and failure are both remembered, per
 * library and per slot, until SetLibraryFolder resets them. BindAll shares the loaded handles but
 * leaves the slots alone. Nothing is locked, so the globals rely on a single calling thread.
 */
#include "native/bind/nativebind.h"

#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "native/bind/binding.h"

namespace stx::native {
namespace {

struct LibraryState {
  const char* name;  // as the program names it
  const char* file;
  void* handle = nullptr;
  bool tried = false;
  std::string error;
};

std::array<LibraryState, 2> g_libs = {{{"Chronet", "libChronet.so"}, {"OrvantCF", "libOrvantCF.so"}}};
std::string g_folder;
std::string g_lastError;
// Head of the list of slots used so far. Slots are linked by address, so they must outlive the
// list; STX_BIND makes them static.
binding::Slot* g_slots = nullptr;

// Every export, for BindAll.
constexpr const char* kChronetExports[] = {"TmNow",      "TmOutInit", "TmBegin",  "TmElapsed", "TmOutSet",
                                           "TmOutGet",   "TmOutClear", "TestFrqP", "Generator", "DgrSector"};
constexpr const char* kOrvantExports[] = {
    "CRC16",     "CRC16Check", "CRCGENIbus", "CRCGENIbusCheck", "CkSumm",    "PQGetReg2", "PQPutInt",
    "PQPutLong", "PRGetReg2",  "PRGetReg4",  "Reverse2",        "Reverse4",  "reg_d",     "reg_dw",
    "reg_dr",    "reg_shift",  "reg_shiftw", "Abs_dw",          "VerRegId",  "ChgDmrVal", "FrqOut",
    "From866",   "Cvt866",     "DensityW",   "VjazW",           "WavVelW",   "SortPtr",   "SortArr",
    "SetOvalRgn", "SetOvalRgnM", "TestFrqP", "TmWaitSet",       "TmWaitAdd", "TmWaitGet", "Generator",
    "GetHPC",    "RdTSC"};

LibraryState& State(Library lib) { return g_libs[lib == Library::Chronet ? 0 : 1]; }

std::string ProgramFolder() {
  char path[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return {};
  path[n] = '\0';
  char* slash = std::strrchr(path, '/');
  if (!slash) return {};
  return std::string(path, slash);
}

std::string MissingExport(const char* name, const LibraryState& lib) {
  return std::string("Не найдена функция ") + name + " в библиотеке " + lib.name;
}

void* Load(Library which) {
  LibraryState& lib = State(which);
  if (lib.tried) return lib.handle;
  lib.tried = true;

  std::string folder = g_folder.empty() ? ProgramFolder() : g_folder;
  std::string path = folder + "/" + lib.file;
  bool present = access(path.c_str(), F_OK) == 0;
  std::string reason;
  if (present) {
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) reason = dlerror();
  }
  // A copy that is present but refuses to load is not passed over for another one, and a folder
  // that was set explicitly has no fallback.
  if (!lib.handle && !present && g_folder.empty()) {
    // Not beside the program: the search path, which holds the program's run path.
    lib.handle = dlopen(lib.file, RTLD_NOW | RTLD_LOCAL);
    if (!lib.handle) {
      const char* e = dlerror();
      reason = e ? e : "";
      // Any other loader message counts as a library that was found but refused, so the reason
      // goes into the error text.
      present = reason.find("No such file") == std::string::npos;
    }
  }
  if (!lib.handle) {
    lib.error = present ? std::string("Не удалось загрузить библиотеку ") + lib.name + "\r\n" + reason
                        : std::string("Не найдена библиотека ") + lib.name;
  }
  return lib.handle;
}

}  // namespace

namespace binding {

void* Resolve(Slot& slot) {
  if (slot.fn) return slot.fn;
  // Kept apart from tried, which SetLibraryFolder clears: linking a slot a second time would close
  // the list into a loop.
  if (!slot.listed) {
    slot.listed = true;
    slot.nextSlot = g_slots;
    g_slots = &slot;
  }
  if (!slot.tried) {
    slot.tried = true;
    if (void* handle = Load(slot.lib)) {
      slot.fn = dlsym(handle, slot.name);
      if (!slot.fn) slot.error = MissingExport(slot.name, State(slot.lib));
    } else {
      slot.error = State(slot.lib).error;
    }
  }
  // Runs for a remembered failure too, so the text comes back after ClearError.
  if (!slot.fn) g_lastError = slot.error;
  return slot.fn;
}

}  // namespace binding

const std::string& LastError() { return g_lastError; }

void ClearError() { g_lastError.clear(); }

bool BindAll(Library which) {
  void* handle = Load(which);
  if (!handle) {
    g_lastError = State(which).error;
    return false;
  }
  auto check = [&](const auto& names) {
    for (const char* name : names) {
      if (!dlsym(handle, name)) {
        g_lastError = MissingExport(name, State(which));
        return false;
      }
    }
    return true;
  };
  return which == Library::Chronet ? check(kChronetExports) : check(kOrvantExports);
}

void SetLibraryFolder(const std::string& folder) {
  // Cached addresses point into libraries that dlclose may unmap, so they have to go along with
  // the handles.
  for (binding::Slot* s = g_slots; s; s = s->nextSlot) {
    s->fn = nullptr;
    s->tried = false;
    s->error.clear();
  }
  for (LibraryState& lib : g_libs) {
    if (lib.handle) dlclose(lib.handle);
    lib.handle = nullptr;
    lib.tried = false;
    lib.error.clear();
  }
  g_folder = folder;
}

}  // namespace stx::native
