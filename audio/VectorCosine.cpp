/*
 * Chooses a two-lane or a four-lane glibc cosine loop at the first call and keeps it for the
 * process; other platforms get a scalar loop.
 */
#include "audio/VectorCosine.h"

#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GLIBC__)

namespace {

typedef double Double2 __attribute__((vector_size(16)));
extern "C" Double2 _ZGVbN2v_cos(Double2);  // NOLINT(bugprone-reserved-identifier): SSE2, every x86-64

void CosinesSse2(const double* x, double* y, int n) {
    for (int i = 0; i < n; i += 2) {
        Double2 v;
        // Copied with memcpy because x need only be aligned for double, not to the vector's 16
        // bytes.
        std::memcpy(&v, x + i, sizeof v);
        v = _ZGVbN2v_cos(v);
        std::memcpy(y + i, &v, sizeof v);
    }
}

typedef double Double4 __attribute__((vector_size(32)));
// glibc's name; AVX2 passes the four doubles in one register.
extern "C" __attribute__((target("avx2,fma"))) Double4 _ZGVdN4v_cos(Double4);  // NOLINT(bugprone-reserved-identifier)

__attribute__((target("avx2,fma"))) void CosinesAvx2(const double* x, double* y, int n) {
    // Takes whole vectors only: n = 6 would read and write two doubles past the end.
    for (int i = 0; i < n; i += 4) {
        Double4 v;
        std::memcpy(&v, x + i, sizeof v);
        v = _ZGVdN4v_cos(v);
        std::memcpy(y + i, &v, sizeof v);
    }
}

using Cosines = void (*)(const double*, double*, int);

Cosines Chosen() {
    __builtin_cpu_init();
    // Both are required, since CosinesAvx2 is compiled with avx2 and fma instructions enabled.
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? &CosinesAvx2 : &CosinesSse2;
}

}  // namespace

void VectorCosines(const double* x, double* y, int n) {
    // Set once, even if several threads make the first call together.
    static const Cosines cosines = Chosen();
    cosines(x, y, n);
}

#else

void VectorCosines(const double* x, double* y, int n) {
    for (int i = 0; i < n; ++i) y[i] = std::cos(x[i]);
}

#endif
