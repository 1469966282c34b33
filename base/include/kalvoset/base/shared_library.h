// A system library opened on first use (dlopen), so that start-up does not pay for it.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace kalvoset {

class SharedLibrary {
 public:
  // soname: the library's file name; what: how the user knows it ("the CUPS library").
  SharedLibrary(const char* soname, const char* what) {
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
      const char* why = ::dlerror();
      error_ = std::string(what) + " cannot be loaded: " + (why != nullptr ? why : "unknown error");
    }
  }

  bool loaded() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }

  // The file the library was loaded from, as the dynamic linker found it; empty when it was
  // not loaded.
  std::string path() const {
    if (handle_ == nullptr) return {};
    struct link_map* map = nullptr;
    if (::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return {};
    return map->l_name != nullptr ? map->l_name : "";
  }

  // The function of that name, or nullptr when the library or the function is missing.
  template <typename Fn>
  Fn symbol(const char* name) const {
    Fn fn = nullptr;
    if (handle_ == nullptr) return fn;
    void* address = ::dlsym(handle_, name);
    static_assert(sizeof fn == sizeof address);
    std::memcpy(&fn, &address, sizeof fn);
    return fn;
  }

 private:
  // Never closed: the process has one dynamic linker, so the library stays the process's,
  // as a linked one would.
  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace kalvoset
