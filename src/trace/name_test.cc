/*
 * Checks function_name() against a table of symbols and the text each has to give, from plain
 * names to the coroutine parts of g++ and clang.
 */
#include "trace/name.h"

#include <gtest/gtest.h>

namespace quill_rig::trace {
namespace {

TEST(trace_name, demangles_and_names_a_coroutine_by_its_function) {
  struct Case {
    std::string_view symbol;
    std::string_view name;
  };
  // What does not demangle has to come back unchanged, the empty symbol and `_Zfoo` included, and
  // a clone mark that belongs to no coroutine part stays. In the last case the demangled text ends
  // in `::Frame*)`, not `.Frame*)`, so function_name() looks for no inner name and only swaps the
  // mark.
  const Case cases[] = {
      {"main", "main"},
      {"_start", "_start"},
      {"", ""},
      {"_Zfoo", "_Zfoo"},
      {"_ZN9quill_rig12_GLOBAL__N_13runEv", "quill_rig::(anonymous namespace)::run()"},
      {"_ZN1n3topEi.cold", "n::top(int) [clone .cold]"},
      // g++: the body and the release of the frame, the cold part of a body.
      {"_ZN9quill_rig12_GLOBAL__N_114top_level_taskEPZNS0_14top_level_taskESt4spanIKPcLm1844674407"
       "3709551615EEE85_ZN9quill_rig12_GLOBAL__N_114top_level_"
       "taskESt4spanIKPcLm18446744073709551615"
       "EE.Frame.actor",
       "quill_rig::(anonymous namespace)::top_level_task(std::span<char* const, "
       "18446744073709551615ul>) [coroutine body]"},
      {"_ZN12_GLOBAL__N_13topEPZNS_3topEiE29_ZN12_GLOBAL__N_13topEi.Frame.destroy",
       "(anonymous namespace)::top(int) [coroutine destroy]"},
      {"_ZN12_GLOBAL__N_13topEPZNS_3topEiE29_ZN12_GLOBAL__N_13topEi.Frame.actor.cold",
       "(anonymous namespace)::top(int) [coroutine body] [clone .cold]"},
      // clang.
      {"_ZN12_GLOBAL__N_13topEi.resume", "(anonymous namespace)::top(int) [coroutine body]"},
      {"_ZN12_GLOBAL__N_13topEi.destroy", "(anonymous namespace)::top(int) [coroutine destroy]"},
      {"_ZN12_GLOBAL__N_13topEi.cleanup", "(anonymous namespace)::top(int) [coroutine cleanup]"},
      // A frame type that names no function: the part is marked all the same.
      {"_ZN1n3topEPZNS_3topEiE5Frame.actor", "n::top(n::top(int)::Frame*) [coroutine body]"},
  };
  // The symbol is printed on a failure, as the loop runs all cases from one line.
  for (const Case& c : cases)
    EXPECT_EQ(function_name(c.symbol), c.name) << c.symbol;
}

}  // namespace
}  // namespace quill_rig::trace
