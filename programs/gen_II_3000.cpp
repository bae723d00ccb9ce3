// Type II, N = 3000, seed 3000: writes II_3000_1.txt to II_3000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_II_3000", instgen::Type::II, 3000); }
