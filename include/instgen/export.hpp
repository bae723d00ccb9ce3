#pragma once
// INSTGEN_API marks what the library offers its users. The library is built with hidden
// symbols, so that a shared build exports these alone and its internals stay its own.

#if defined(_WIN32)
#if defined(INSTGEN_BUILDING_DLL)
#define INSTGEN_API __declspec(dllexport)
#else
#define INSTGEN_API
#endif
#elif defined(__GNUC__)
#define INSTGEN_API __attribute__((visibility("default")))
#else
#define INSTGEN_API
#endif
