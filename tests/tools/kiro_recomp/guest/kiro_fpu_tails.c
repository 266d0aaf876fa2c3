/* A rotated float loop (side ways past the loop that gcc brings back forward) whose outputs are also its inputs.
 * Parameters come in memory (k); it writes only its own outputs, the words after them are the caller's. */

/* Each output moved by its input, scaled by the sign of its distance, with a floor (r_pick's shape on the outputs
 * in place): a pass that ran twice would move its output twice. */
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
