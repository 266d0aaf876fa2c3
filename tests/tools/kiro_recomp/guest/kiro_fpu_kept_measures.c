/* A loop entered once a ray on the same points keeps the way in's scan and measure of their words from one ray to
 * the next; after each ray the loop around stores k[7] over the last point's x. A word within every scan's range
 * may still lie outside what was measured: its store must end the measure too. k: the first ray's origin and
 * direction, the nearest distance to start from (k[6]), the rays' step in x (k[8]). out: each ray's nearest point
 * ahead, its index and the distance of the last point ahead. */
int ks_hit(const float *k, const float *p, float *d);

void km_last(const float *k, const float *in, float *out, int n)
{
    float ray[6] = {k[0], k[1], k[2], k[3], k[4], k[5]};
    float *w = (float *)&in[3 * (n - 1)];
    for (int r = 0; r < 4; ++r) {
        float nearest = k[6], last = 0.0f;
        int hit = -1;
        for (int i = 0; i < n; ++i) {
            float d;
            if (ks_hit(ray, &in[3 * i], &d)) {
                last = d;
                if (d < nearest) {
                    nearest = d;
                    hit = i;
                }
            }
        }
        out[3 * r] = nearest;
        out[3 * r + 1] = (float)hit;
        out[3 * r + 2] = last;
        ray[0] += k[8];
        *w = k[7];
    }
}
