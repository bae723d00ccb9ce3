#pragma once
// The rules computed the plain way, as references for the rule tables: in long double (the
// x87 extended format on x86, the precision the home platform computes in) and, for one rule,
// in double. Compiled in a file of their own with the compiler's strict floating-point
// semantics (tests/CMakeLists.txt), so that an oracle never shares the options of the build
// it checks (-freciprocal-math would turn its divisions into multiplications).

namespace instgen::oracle {

double i_pair(int s, int k);
double i_weight(int k);
double ii_pair(int s, int k);
double ii_weight(int k);
double iii_weight(int s, int k);
// Type I's pair rule in double arithmetic, each step rounded to double.
double type_i_pair_in_double(double k, double s);

}  // namespace instgen::oracle
