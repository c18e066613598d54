#pragma once

// Whether the stages may use SSE2 lanes. Every x86-64 processor has them; any
// other processor takes the plain code, which gives the same results.
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
    #include <emmintrin.h>
    #define TORVELIN_SSE2 1
#else
    #define TORVELIN_SSE2 0
#endif
