// Type I, N = 3000, seed 3000: writes I_3000_1.txt to I_3000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_I_3000", instgen::Type::I, 3000); }
