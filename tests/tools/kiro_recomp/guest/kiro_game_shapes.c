/* More game-like float workloads, built both for the guest and for the host, in other shapes than
 * kiro_game_bench.c's: structs of arrays beside arrays of structs, strides of 12 and 16 bytes, early exits,
 * branches inside the pass, calls to small helpers and counts that are not a multiple of four. Each takes a
 * number of rounds and returns a checksum of its results. */
#include "kiro_bench_root.h"
#include "kiro_game_values.h"

#define SHAPE_HELPER __attribute__((noinline))

/* Frustum culling: bounding spheres (x, y, z and radius in arrays of their own) against six planes, leaving
 * at the first plane a sphere lies wholly behind; the visible ones' indices go to a list. */
#define CULL_COUNT 509
struct cull_plane {
    float nx, ny, nz, d;
};
static float cull_x[CULL_COUNT], cull_y[CULL_COUNT], cull_z[CULL_COUNT], cull_r[CULL_COUNT];
static int cull_list[CULL_COUNT];

unsigned game_cull(unsigned rounds)
{
    game_seed = 21;
    for (int i = 0; i < CULL_COUNT; ++i) {
        cull_x[i] = game_value(-32.0f, 64.0f);
        cull_y[i] = game_value(-16.0f, 32.0f);
        cull_z[i] = game_value(0.0f, 64.0f);
        cull_r[i] = game_value(0.5f, 4.0f);
    }
    struct cull_plane planes[6] = {
        {0.75f, 0.0f, 0.5f, 2.0f},    {-0.75f, 0.0f, 0.5f, 2.0f}, {0.0f, 0.75f, 0.5f, 1.0f},
        {0.0f, -0.75f, 0.5f, 1.0f},   {0.0f, 0.0f, 1.0f, -1.0f},  {0.0f, 0.0f, -1.0f, 48.0f},
    };
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        int visible = 0, partial = 0;
        for (int i = 0; i < CULL_COUNT; ++i) {
            const float x = cull_x[i], y = cull_y[i], z = cull_z[i], radius = cull_r[i];
            int inside = 1, whole = 1;
            for (int p = 0; p < 6; ++p) {
                const float dist = planes[p].nx * x + planes[p].ny * y + planes[p].nz * z + planes[p].d;
                if (dist < -radius) {
                    inside = 0;
                    break;
                }
                if (dist < radius) whole = 0;
            }
            if (inside) {
                cull_list[visible++] = i;
                partial += !whole;
            }
        }
        h = h * 31u + (unsigned)visible * 7u + (unsigned)partial;
        for (int i = 0; i < visible; i += 13) h = h * 31u + (unsigned)cull_list[i];
        planes[4].d -= 0.5f;
        planes[5].d += 0.5f;
        planes[0].d += 0.25f;
    }
    return h;
}

/* Quaternion blends: each pair interpolated by a weight of the round, the nearer of the two signs taken on
 * the dot's sign, the result normalised through a root and a quotient. */
#define SLERP_COUNT 331
static float slerp_a[SLERP_COUNT * 4], slerp_b[SLERP_COUNT * 4], slerp_out[SLERP_COUNT * 4];

unsigned game_slerp(unsigned rounds)
{
    game_seed = 22;
    for (int i = 0; i < SLERP_COUNT * 4; ++i) {
        slerp_a[i] = game_value(-1.0f, 2.0f);
        slerp_b[i] = game_value(-1.0f, 2.0f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        const float t = 0.0625f * (float)(1 + (r & 7)), s = 1.0f - t;
        for (int i = 0; i < SLERP_COUNT; ++i) {
            const float *a = &slerp_a[i * 4], *b = &slerp_b[i * 4];
            float *o = &slerp_out[i * 4];
            const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
            const float tb = dot < 0.0f ? -t : t;
            const float q0 = a[0] * s + b[0] * tb, q1 = a[1] * s + b[1] * tb;
            const float q2 = a[2] * s + b[2] * tb, q3 = a[3] * s + b[3] * tb;
            const float len2 = q0 * q0 + q1 * q1 + q2 * q2 + q3 * q3;
            if (len2 < 0.0009765625f) {
                o[0] = a[0];
                o[1] = a[1];
                o[2] = a[2];
                o[3] = a[3];
                continue;
            }
            const float inv = 1.0f / bench_root(len2);
            o[0] = q0 * inv;
            o[1] = q1 * inv;
            o[2] = q2 * inv;
            o[3] = q3 * inv;
        }
        h = game_hash(h, slerp_out[(r * 4 * 29) % (SLERP_COUNT * 4)] * 16.0f);
    }
    for (int i = 0; i < SLERP_COUNT * 4; i += 7) h = game_hash(h, slerp_out[i] * 16.0f);
    return h;
}

/* Heat over a grid: each inner cell moves towards its four neighbours' sum, clamped to the material's range,
 * into a second grid that becomes the first on the next step; two cells are held hot. Rows of 27 cells. */
#define HEAT_W 27
#define HEAT_H 18
static float heat_a[HEAT_W * HEAT_H], heat_b[HEAT_W * HEAT_H];

unsigned game_heat(unsigned rounds)
{
    game_seed = 23;
    for (int i = 0; i < HEAT_W * HEAT_H; ++i) heat_a[i] = heat_b[i] = game_value(0.0f, 64.0f);
    const float k = 0.125f, most = 100.0f;
    float *from = heat_a, *to = heat_b;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 8; ++r) {
        from[HEAT_W * 4 + 5] = 100.0f;
        from[HEAT_W * 12 + 20] = 96.0f;
        for (int y = 1; y < HEAT_H - 1; ++y) {
            const float *row = &from[y * HEAT_W];
            float *out = &to[y * HEAT_W];
            for (int x = 1; x < HEAT_W - 1; ++x) {
                const float c = row[x];
                const float sum = row[x - 1] + row[x + 1] + row[x - HEAT_W] + row[x + HEAT_W];
                out[x] = game_clamp(c + k * (sum - 4.0f * c), 0.0f, most);
            }
        }
        float *t = from;
        from = to;
        to = t;
        h = game_hash(h, from[HEAT_W * 5 + 6 + r % 9]);
    }
    for (int i = 0; i < HEAT_W * HEAT_H; i += 5) h = game_hash(h, from[i]);
    return h;
}

/* Vertex fog: each vertex's colour (three floats a vertex) blended towards the fog's by its depth (an array of
 * its own), the fog factor clamped, the channels turned to words, clamped and stored as bytes. */
#define FOG_COUNT 701
static float fog_depth[FOG_COUNT], fog_colour[FOG_COUNT * 3];
static unsigned char fog_bytes[FOG_COUNT * 4];

unsigned game_fog(unsigned rounds)
{
    game_seed = 24;
    for (int i = 0; i < FOG_COUNT; ++i) {
        fog_depth[i] = game_value(0.0f, 128.0f);
        fog_colour[i * 3] = game_value(-0.25f, 1.5f);
        fog_colour[i * 3 + 1] = game_value(-0.25f, 1.5f);
        fog_colour[i * 3 + 2] = game_value(-0.25f, 1.5f);
    }
    const float fog_r = 0.5f, fog_g = 0.625f, fog_b = 0.75f, scale = 0.015625f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        const float near = 8.0f + (float)(r & 15);
        for (int i = 0; i < FOG_COUNT; ++i) {
            float f = (fog_depth[i] - near) * scale;
            f = f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
            const float keep = 1.0f - f, *c = &fog_colour[i * 3];
            int red = (int)((c[0] * keep + fog_r * f) * 255.0f);
            int green = (int)((c[1] * keep + fog_g * f) * 255.0f);
            int blue = (int)((c[2] * keep + fog_b * f) * 255.0f);
            red = red < 0 ? 0 : red > 255 ? 255 : red;
            green = green < 0 ? 0 : green > 255 ? 255 : green;
            blue = blue < 0 ? 0 : blue > 255 ? 255 : blue;
            unsigned char *o = &fog_bytes[i * 4];
            o[0] = (unsigned char)red;
            o[1] = (unsigned char)green;
            o[2] = (unsigned char)blue;
            o[3] = (unsigned char)(f * 128.0f);
        }
        for (int i = 0; i < FOG_COUNT * 4; i += 11) h = h * 31u + fog_bytes[i];
    }
    return h;
}

/* A chain of springs and dampers, each node pulled by the one before it as that one has just moved, the
 * force from a helper, the step changing from round to round, the speed clamped. Nodes of four floats; the
 * checksum takes the positions coarsely, since the two roundings part over the steps. */
#define CHAIN_COUNT 97
struct chain_node {
    float x, v, rest, give;
};
static struct chain_node chain[CHAIN_COUNT];

SHAPE_HELPER static float chain_force(float stretch, float v, float give)
{
    const float f = -0.5f * stretch - 0.25f * v;
    return stretch > give ? f - 0.125f * (stretch - give) : f;
}

unsigned game_springs(unsigned rounds)
{
    game_seed = 25;
    for (int i = 0; i < CHAIN_COUNT; ++i) {
        chain[i].x = (float)i + game_value(-0.25f, 0.5f);
        chain[i].v = 0.0f;
        chain[i].rest = game_value(0.75f, 0.5f);
        chain[i].give = game_value(0.0625f, 0.25f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 8; ++r) {
        const float dt = 0.0625f * (float)(1 + (r & 3));
        chain[0].x = 0.25f * (float)(r & 7);
        for (int i = 1; i < CHAIN_COUNT; ++i) {
            struct chain_node *n = &chain[i];
            const float stretch = n->x - chain[i - 1].x - n->rest;
            float v = n->v + chain_force(stretch, n->v, n->give) * dt;
            v = game_clamp(v, -2.0f, 2.0f);
            n->v = v;
            n->x += v * dt;
        }
        h = game_hash(h, chain[(r * 13) % CHAIN_COUNT].x * 0.25f);
    }
    for (int i = 0; i < CHAIN_COUNT; i += 3) h = game_hash(h, chain[i].x * 0.25f);
    return h;
}

/* Two-bone reaches: for each target (three floats) and pair of bone lengths (arrays of their own), the knee's
 * and the hip's angles by the cosine rule through a rational arccosine, the reach clamped to what the bones
 * span; a target at the root is skipped. */
#define IK_COUNT 257
static float ik_target[IK_COUNT * 3], ik_upper[IK_COUNT], ik_lower[IK_COUNT], ik_angles[IK_COUNT * 2];

static float ik_acos(float c)
{
    const float a = c < 0.0f ? -c : c;
    const float root = bench_root(1.0f - a);
    const float v = root * (1.5707288f + a * (-0.2121144f + a * (0.0742610f - 0.0187293f * a)));
    return c < 0.0f ? 3.14159265f - v : v;
}

unsigned game_ik(unsigned rounds)
{
    game_seed = 26;
    for (int i = 0; i < IK_COUNT; ++i) {
        ik_target[i * 3] = game_value(-4.0f, 8.0f);
        ik_target[i * 3 + 1] = game_value(-4.0f, 8.0f);
        ik_target[i * 3 + 2] = game_value(-4.0f, 8.0f);
        ik_upper[i] = game_value(1.0f, 2.0f);
        ik_lower[i] = game_value(0.75f, 2.0f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < IK_COUNT; ++i) {
            const float *t = &ik_target[i * 3];
            const float d2 = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
            if (d2 < 0.015625f) continue;
            const float l1 = ik_upper[i], l2 = ik_lower[i];
            const float gap = l1 > l2 ? l1 - l2 : l2 - l1;
            const float d = game_clamp(bench_root(d2), gap + 0.0625f, l1 + l2 - 0.0625f);
            const float knee = game_clamp((l1 * l1 + l2 * l2 - d * d) / (2.0f * l1 * l2), -1.0f, 1.0f);
            const float hip = game_clamp((l1 * l1 + d * d - l2 * l2) / (2.0f * l1 * d), -1.0f, 1.0f);
            ik_angles[i * 2] = ik_acos(knee);
            ik_angles[i * 2 + 1] = ik_acos(hip);
        }
        ik_target[(r * 3) % (IK_COUNT * 3)] += 0.5f;
        h = game_hash(h, ik_angles[(r * 2 * 11) % (IK_COUNT * 2)]);
    }
    for (int i = 0; i < IK_COUNT * 2; i += 5) h = game_hash(h, ik_angles[i]);
    return h;
}
