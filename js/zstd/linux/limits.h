/* What zstd_lib.h takes from it, also for the users of zstd.h. */
#include <limits.h>
