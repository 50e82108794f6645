// A call out of the test's sight: the caller builds and stores the argument
// itself, as it does for a call into the library.
#include "vesk_kernel/hom_vec4.hpp"

namespace vesk_test {

[[gnu::noinline]] vesk_kernel::HomVec4 passedByValue(vesk_kernel::HomVec4 v) { return v; }

}  // namespace vesk_test
