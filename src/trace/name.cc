#include "trace/name.h"

#include <cxxabi.h>
#include <stdlib.h>

namespace quill_rig::trace {

namespace {

// `symbol` demangled, or empty where it is no mangled C++ name.
std::string demangle(std::string_view symbol) {
  const std::string mangled(symbol);
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : "";
  ::free(plain);
  return out;
}

// The clone marks of a coroutine's parts, as the demangler renders them,
// and what the trace shows in their place.
struct Part {
  std::string_view clone;
  std::string_view mark;
};
constexpr Part kParts[] = {
    {" [clone .actor]", " [coroutine body]"},
    {" [clone .resume]", " [coroutine body]"},
    {" [clone .destroy]", " [coroutine destroy]"},
    {" [clone .cleanup]", " [coroutine cleanup]"},
};

}  // namespace

std::string function_name(std::string_view symbol) {
  std::string name = demangle(symbol);
  if (name.empty()) return std::string(symbol);
  for (const Part& part : kParts) {
    const std::size_t at = name.find(part.clone);
    if (at == std::string::npos) continue;
    std::string_view function = std::string_view(name).substr(0, at);
    // g++'s parts take a pointer to the coroutine's frame, a type local to
    // the coroutine and named by its mangled name, `F(F(args)::_Z....Frame*)`:
    // that name, demangled, is the coroutine's own.
    std::string own;
    constexpr std::string_view kFrame = ".Frame*)";
    if (function.ends_with(kFrame)) {
      function.remove_suffix(kFrame.size());
      const std::size_t start = function.rfind("::_Z");
      if (start == std::string_view::npos) return name;
      own = demangle(function.substr(start + 2));
      if (own.empty()) return name;
      function = own;
    }
    return std::string(function).append(part.mark).append(name, at + part.clone.size());
  }
  return name;
}

}  // namespace quill_rig::trace
