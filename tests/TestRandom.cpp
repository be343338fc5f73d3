// The optimised instances that tests/TestRandom.h declares.
#include "tests/TestRandom.h"

// The header declares these same instances extern, so including units count on the definitions
// here; an argument list that differed would leave the link without them.
template class std::mersenne_twister_engine<std::uint_fast32_t, 32, 624, 397, 31, 0x9908b0dfUL, 11, 0xffffffffUL, 7,
                                            0x9d2c5680UL, 15, 0xefc60000UL, 18, 1812433253UL>;
template double std::generate_canonical<double, std::numeric_limits<double>::digits, std::mt19937>(std::mt19937 &);
template float std::generate_canonical<float, std::numeric_limits<float>::digits, std::mt19937>(std::mt19937 &);
