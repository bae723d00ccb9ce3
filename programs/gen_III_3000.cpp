// Type III, N = 3000, seed 3000: writes III_3000_1.txt to III_3000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_III_3000", instgen::Type::III, 3000); }
