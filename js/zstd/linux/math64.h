#include <linux/kernel_shim.h>
