// Type I, N = 5000, seed 5000: writes I_5000_1.txt to I_5000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_I_5000", instgen::Type::I, 5000); }
