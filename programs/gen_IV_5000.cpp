// Type IV, N = 5000, seed 5000: writes IV_5000_1.txt to IV_5000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_IV_5000", instgen::Type::IV, 5000); }
