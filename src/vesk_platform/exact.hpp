// Refuses a build whose floating-point arithmetic may differ from plain IEEE
// in the order written: vesk's results are exact to the bit, and its inline
// code is compiled in every file that includes its headers.
#pragma once

#ifdef __FAST_MATH__
#error "vesk: this file is compiled with -ffast-math, which changes vesk's results; compile it with -fno-fast-math (and -ffp-contract=off)"
#endif
