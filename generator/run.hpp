#pragma once
// The generator run: ten instances of one type and size, each written to its own file.

#include <cstdint>
#include <string>
#include <string_view>

#include <instgen/text.hpp>
#include <instgen/type.hpp>

namespace instgen {

// "%s_%d_%d.txt" from tag, N and tt, e.g. "I_3000_1.txt".
std::string file_name(Type type, int N, int tt);

// Writes instance tt to its file in the working directory, appending to what the file holds,
// and closes it. Throws IoError on any failed open, write or close, after cutting the file
// back to what it held before: an instance is appended whole or not at all. Waits while
// another run appends to the same file. Returns the line to show when the file held part of
// an instance an earlier run did not finish, cut off first ("FILE: ..."), else "".
std::string Outputing(const SeriesText& g, int tt, unsigned threads);

// The whole life of a program: instances 1 to 10 of (type, N) seeded with N. Prints nothing
// and returns 0 when all ten files are written; otherwise prints "program: file: reason" to
// stderr for each file that failed (no instance starts after a failure) and returns 1. A
// terminating signal cuts every file being written back to what it held and ends the run by
// that signal, after one line on stderr that names the files complete (their new instance
// kept), those cut back and those not started:
//   gen_I_3000: interrupted; complete: I_3000_1.txt; cut back: I_3000_2.txt; not started: ...
int run_program(std::string_view program, Type type, int N) noexcept;

}  // namespace instgen
