// Type IV, N = 3000, seed 3000: writes IV_3000_1.txt to IV_3000_10.txt.
#include "generator/run.hpp"

int main() { return instgen::run_program("gen_IV_3000", instgen::Type::IV, 3000); }
