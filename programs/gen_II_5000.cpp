// Type II, N = 5000, seed 5000: writes II_5000_1.txt to II_5000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_II_5000", instgen::Type::II, 5000); }
