#pragma once
// The instgen library: the instances of the generator programs, in memory or on disk.

#include <instgen/canonical.hpp>
#include <instgen/instance.hpp>
#include <instgen/names.hpp>
#include <instgen/stats.hpp>
#include <instgen/type.hpp>
#include <instgen/version.hpp>
