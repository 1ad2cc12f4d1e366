#include "trace/name.h"

#include <cxxabi.h>
#include <stdlib.h>

#include <array>
#include <utility>

namespace quill_rig::trace {

namespace {

std::string demangle(std::string_view symbol) {
  const std::string name(symbol);
  int status = 0;
  char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && plain != nullptr ? plain : name;
  ::free(plain);
  return out;
}

// The clone marks of a coroutine's parts, as the demangler renders them,
// and what the trace shows in their place.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kParts = {{
    {" [clone .actor]", " [coroutine body]"},
    {" [clone .resume]", " [coroutine body]"},
    {" [clone .destroy]", " [coroutine destroy]"},
    {" [clone .cleanup]", " [coroutine cleanup]"},
}};

}  // namespace

std::string function_name(std::string_view symbol) {
  std::string name = demangle(symbol);
  for (const auto& [clone, mark] : kParts) {
    const std::size_t at = name.find(clone);
    if (at == std::string::npos) continue;
    std::string function = name.substr(0, at);
    // g++'s parts take a pointer to the coroutine's frame, a type local to
    // the coroutine and named by its mangled name, `F(F(args)::_Z....Frame*)`:
    // that name, demangled, is the coroutine's own.
    constexpr std::string_view kFrame = ".Frame*)";
    if (function.ends_with(kFrame)) {
      const std::size_t frame = function.size() - kFrame.size();
      const std::size_t start = function.rfind("::_Z", frame);
      if (start == std::string::npos) return name;
      const std::string_view inner =
          std::string_view(function).substr(start + 2, frame - start - 2);
      std::string own = demangle(inner);
      if (own == inner) return name;
      function = std::move(own);
    }
    return function + std::string(mark) + name.substr(at + clone.size());
  }
  return name;
}

}  // namespace quill_rig::trace
