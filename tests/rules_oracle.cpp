#include "rules_oracle.hpp"

namespace instgen::oracle {

using L = long double;

double i_pair(int s, int k) { return static_cast<double>((L(k) / 30000 * L(s)) * 10); }
double i_weight(int k) { return static_cast<double>(L(k) / 30000 * 4 + 1); }
double ii_pair(int s, int k) { return static_cast<double>((L(k) / 30000 * 5 + 5) * L(s)); }
double ii_weight(int k) { return static_cast<double>(L(k) * 5 / 30000 + 1); }
double iii_weight(int s, int k) { return static_cast<double>(L(k) * L(s) / 30000 + 1); }

// Every step goes through a volatile double, because an x87 FPU (32-bit x86) would otherwise
// keep the intermediate results in extended precision, which is the very thing compared
// against.
double type_i_pair_in_double(double k, double s) {
  volatile double q = k / 30000;
  volatile double signed_q = q * s;
  volatile double scaled = signed_q * 10;
  return scaled;
}

}  // namespace instgen::oracle
