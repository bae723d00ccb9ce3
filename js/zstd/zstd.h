/* The zstd API under its usual name. Linux's copy of the header declares it for C alone. */
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#ifdef __cplusplus
extern "C" {
#endif
#include <linux/zstd_lib.h>
#ifdef __cplusplus
}
#endif
