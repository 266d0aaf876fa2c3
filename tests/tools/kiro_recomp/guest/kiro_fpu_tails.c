/* Rotated float loops (side ways past the loop that gcc brings back forward) whose pass counts leave one to
 * three passes past their last group of four. Parameters come in memory (k); each loop writes only its own
 * outputs, the words after them are the caller's. */

/* One of two products by a difference's sign, a floor on the result (gcc: the floor's side past the loop). */
void t_pick(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1], t = k[2], lo = k[3];
    for (int i = 0; i < n; ++i) {
        const float d = in[i * 2] - in[i * 2 + 1];
        float r = d < 0.0f ? d * a : d * b;
        if (r < t) r = lo + r;
        out[i * 2] = r;
        out[i * 2 + 1] = d;
    }
}

/* Each output moved by its input, scaled by the sign of its distance, with a floor (the shape of t_pick on the
 * outputs in place): a pass that ran twice would move its output twice. */
void t_step(const float *k, const float *in, float *out, int n)
{
    const float a = k[0], b = k[1], t = k[2], lo = k[3];
    for (int i = 0; i < n; ++i) {
        const float d = out[i] - in[i];
        float r = d < 0.0f ? d * a : d * b;
        if (r < t) r = lo + r;
        out[i] = r;
    }
}
