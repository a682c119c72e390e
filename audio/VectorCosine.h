#pragma once
// Cosines of many phases at once through glibc's vector cosine (libmvec), where the processor and
// the C library have it; std::cos one at a time elsewhere. The vector cosine may differ from
// std::cos in its last bits (libmvec promises 4 ulp), so a caller that needs std::cos's exact
// result checks each one it uses (see ExactlyTruncated in SignalSynthesis.cpp).

// Below this magnitude the vector cosine is about ten times faster than std::cos; above it,
// libmvec takes a slow path for each lane and is slower than std::cos.
constexpr double kVectorCosineLargestFast = 1.6e7;

// y[i] = cos(x[i]) for i < n; n a multiple of 4.
void VectorCosines(const double* x, double* y, int n);
