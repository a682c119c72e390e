/*
 * Hands out the scripted draws in order and aborts once none is left.
 */
#include "testing/ScriptedRandom.h"

#include <cstdio>
#include <cstdlib>

int ScriptedRandom::Draw() {
    if (m_next >= m_draws.size()) {
        std::fprintf(stderr, "ScriptedRandom: ran out of scripted draws after %zu\n", m_next);
        std::abort();
    }
    return m_draws[m_next++];
}
