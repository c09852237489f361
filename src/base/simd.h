// Whether the sixteen-byte paths of the text scanners are compiled in.
// Every x86-64 processor has SSE2; GCC and Clang announce it with __SSE2__,
// MSVC only through its target macros. Elsewhere the byte-wise paths run.
// A build may define KESSALO_SSE2 as 0 to test the byte-wise paths.
#pragma once

#ifndef KESSALO_SSE2
#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define KESSALO_SSE2 1
#else
#define KESSALO_SSE2 0
#endif
#endif

#if KESSALO_SSE2
#include <emmintrin.h>
#endif
