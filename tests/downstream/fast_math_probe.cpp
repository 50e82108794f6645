// Compiled with -ffast-math by the downstream test, which expects vesk's
// #error instead of an object file.
#include "vesk_kernel/vesk_kernel.hpp"

double probe(double a) { return vesk_kernel::HomVec4::init(a, 0, 0, 1).dot(vesk_kernel::HomVec4::init(1, 0, 0, 0)); }
