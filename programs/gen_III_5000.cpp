// Type III, N = 5000, seed 5000: writes III_5000_1.txt to III_5000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_III_5000", instgen::Type::III, 5000); }
