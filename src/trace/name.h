// A function's name in a trace, from its symbol.
#pragma once

#include <string>
#include <string_view>

namespace quill_rig::trace {

// The demangled name of `symbol`, or `symbol` itself where it is not a
// mangled C++ name. The parts the compiler splits a coroutine into read as
// the coroutine's own function with a mark of the part:
//
//   function_name("_ZN1n3topEPZNS_3topEiE17_ZN1n3topEi.Frame.actor")
//     == "n::top(int) [coroutine body]"
//
// (g++ names the body `.actor` and the frame's release `.destroy`; clang
// has `.resume`, `.destroy` and `.cleanup`). Other clones keep their marks.
std::string function_name(std::string_view symbol);

}  // namespace quill_rig::trace
