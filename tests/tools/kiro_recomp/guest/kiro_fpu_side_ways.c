/* A loop whose pass leaves now and then for a side way with a loop of its own (a degenerate input's default)
 * that comes back into the pass. gcc rotates it: the pass's two tests each go round to the head, the second
 * past the back branch, and what falls past both is the side way. Called as s_inverse(k, in, out, n). */

#include "kiro_mat4_inverse.h"

/* The count of invertible ones goes to the word after the outputs. */
void s_inverse(const float *k, const float *in, float *out, int n)
{
    int invertible = 0;
    (void)k;
    for (int i = 0; i < n; ++i) invertible += mat4_inverse_near(in + 16 * i, out + 16 * i, 0.25f);
    *(int *)(out + 16 * n) = invertible;
}
