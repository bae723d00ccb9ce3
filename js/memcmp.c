// memcmp for the WebAssembly module, linked in place of the C library's: Emscripten's (musl's)
// compares a byte at a time, which makes it most of what verify spends. Sixteen bytes at a
// time here, the first difference then found byte by byte.
#include <stddef.h>
#include <string.h>
#include <wasm_simd128.h>

int memcmp(const void* a, const void* b, size_t n) {
  const unsigned char* p = a;
  const unsigned char* q = b;
  while (n >= 16) {
    const v128_t x = wasm_v128_load(p);
    const v128_t y = wasm_v128_load(q);
    if (!wasm_i8x16_all_true(wasm_i8x16_eq(x, y))) break;
    p += 16;
    q += 16;
    n -= 16;
  }
  for (; n > 0; ++p, ++q, --n) {
    if (*p != *q) return *p - *q;
  }
  return 0;
}
