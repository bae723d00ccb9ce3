/* What the kernel's headers give zstd and xxhash, from the C library, for building Linux's
 * copy of zstd as a user-space library (the WebAssembly module's; scripts/npm.sh). */
#ifndef INSTGEN_KERNEL_SHIM_H
#define INSTGEN_KERNEL_SHIM_H
#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
#ifndef fallthrough
#define fallthrough __attribute__((__fallthrough__))
#endif
#ifndef noinline
#define noinline __attribute__((noinline))
#endif
#ifndef __always_inline
#define __always_inline inline __attribute__((always_inline))
#endif

#define EXPORT_SYMBOL(s)
#define EXPORT_SYMBOL_GPL(s)
#define MODULE_LICENSE(s)
#define MODULE_DESCRIPTION(s)
#define WARN_ON(x) ((void)(x))
#define pr_debug(...) ((void)0)

static inline uint64_t div_u64(uint64_t dividend, uint32_t divisor) { return dividend / divisor; }
static inline uint32_t swab32(uint32_t x) { return __builtin_bswap32(x); }
static inline uint64_t swab64(uint64_t x) { return __builtin_bswap64(x); }

/* Through a packed struct, as the kernel's own generic versions: a load the compiler may not
 * take to be aligned, of the pointed-to type without its qualifiers. */
#define get_unaligned(p) (((const struct { __typeof__(*(p)) x; } __attribute__((packed))*)(p))->x)
#define put_unaligned(v, p) \
  (((struct { __typeof__(*(p)) x; } __attribute__((packed))*)(p))->x = (v))

/* WebAssembly is little-endian. */
static inline uint16_t get_unaligned_le16(const void* p) {
  uint16_t v;
  __builtin_memcpy(&v, p, 2);
  return v;
}
static inline uint32_t get_unaligned_le32(const void* p) {
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}
static inline uint64_t get_unaligned_le64(const void* p) {
  uint64_t v;
  __builtin_memcpy(&v, p, 8);
  return v;
}
static inline uint32_t get_unaligned_be32(const void* p) { return swab32(get_unaligned_le32(p)); }
static inline uint64_t get_unaligned_be64(const void* p) { return swab64(get_unaligned_le64(p)); }
static inline void put_unaligned_le16(uint16_t v, void* p) { __builtin_memcpy(p, &v, 2); }
static inline void put_unaligned_le32(uint32_t v, void* p) { __builtin_memcpy(p, &v, 4); }
static inline void put_unaligned_le64(uint64_t v, void* p) { __builtin_memcpy(p, &v, 8); }
static inline void put_unaligned_be32(uint32_t v, void* p) { put_unaligned_le32(swab32(v), p); }
static inline void put_unaligned_be64(uint64_t v, void* p) { put_unaligned_le64(swab64(v), p); }
#endif
