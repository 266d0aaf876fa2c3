/* A frame's other float work, built both for the guest and for the host, written as game code is and not
 * for the recompiler: rigid bodies' spins and inertia, ray and triangle tests, an audio filter, matrix
 * inverses, value noise, a mesh's vertex normals and cameras following their targets. Each takes a number of
 * rounds and returns a checksum of its results; values carried from step to step are hashed coarsely, since
 * the console's truncation and the host's rounding part over the steps. */
#include "kiro_bench_root.h"
#include "kiro_game_values.h"
#include "kiro_mat4_inverse.h"

#define FRAME_HELPER __attribute__((noinline))

struct vec3 {
    float x, y, z;
};

static struct vec3 vec3_sub(struct vec3 a, struct vec3 b)
{
    struct vec3 r = {a.x - b.x, a.y - b.y, a.z - b.z};
    return r;
}

static struct vec3 vec3_add_scaled(struct vec3 a, struct vec3 b, float s)
{
    struct vec3 r = {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
    return r;
}

static struct vec3 vec3_cross(struct vec3 a, struct vec3 b)
{
    struct vec3 r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    return r;
}

static float vec3_dot(struct vec3 a, struct vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

static struct vec3 frame_vec3(float lo, float span)
{
    struct vec3 r;
    r.x = game_value(lo, span);
    r.y = game_value(lo, span);
    r.z = game_value(lo, span);
    return r;
}

/* Spinning bodies: each orientation advanced by its angular velocity over the step (the quaternion's
 * derivative), normalised again, the spin damped. */
#define SPIN_COUNT 384
struct spin_body {
    float q[4]; /* w, x, y, z */
    float spin[3];
    float damping;
};
static struct spin_body spin_bodies[SPIN_COUNT];

static void quat_normalise(float *q)
{
    const float len2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    const float inv = 1.0f / bench_root(len2);
    q[0] *= inv;
    q[1] *= inv;
    q[2] *= inv;
    q[3] *= inv;
}

/* An orientation of the fixed sequence, its w at least w_lo. */
static void quat_pick(float *q, float w_lo)
{
    q[0] = game_value(w_lo, 1.0f - w_lo);
    q[1] = game_value(-0.5f, 1.0f);
    q[2] = game_value(-0.5f, 1.0f);
    q[3] = game_value(-0.5f, 1.0f);
    quat_normalise(q);
}

unsigned game_spin(unsigned rounds)
{
    game_seed = 31;
    for (int i = 0; i < SPIN_COUNT; ++i) {
        struct spin_body *b = &spin_bodies[i];
        quat_pick(b->q, 0.5f);
        b->spin[0] = game_value(-4.0f, 8.0f);
        b->spin[1] = game_value(-4.0f, 8.0f);
        b->spin[2] = game_value(-4.0f, 8.0f);
        b->damping = game_value(0.96f, 0.03f);
    }
    const float dt = 0.03125f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < SPIN_COUNT; ++i) {
            struct spin_body *b = &spin_bodies[i];
            const float hx = 0.5f * dt * b->spin[0], hy = 0.5f * dt * b->spin[1], hz = 0.5f * dt * b->spin[2];
            const float w = b->q[0], x = b->q[1], y = b->q[2], z = b->q[3];
            b->q[0] = w - hx * x - hy * y - hz * z;
            b->q[1] = x + hx * w + hy * z - hz * y;
            b->q[2] = y + hy * w + hz * x - hx * z;
            b->q[3] = z + hz * w + hx * y - hy * x;
            quat_normalise(b->q);
            b->spin[0] *= b->damping;
            b->spin[1] *= b->damping;
            b->spin[2] *= b->damping;
        }
        h = game_hash(h, spin_bodies[(r * 37) % SPIN_COUNT].q[r & 3]);
    }
    for (int i = 0; i < SPIN_COUNT; i += 5) h = game_hash(h, spin_bodies[i].q[i & 3]);
    return h;
}

/* Rays against a list of triangles (the edge and determinant test), keeping each ray's nearest hit; the
 * test leaves as soon as the ray misses. */
#define TRI_COUNT 96
#define RAY_COUNT 40
struct triangle {
    struct vec3 a, b, c;
};
struct ray {
    struct vec3 origin, dir;
};
static struct triangle tris[TRI_COUNT];
static struct ray rays[RAY_COUNT];

FRAME_HELPER static int ray_triangle(const struct ray *ray, const struct triangle *tri, float *distance)
{
    const struct vec3 e1 = vec3_sub(tri->b, tri->a), e2 = vec3_sub(tri->c, tri->a);
    const struct vec3 p = vec3_cross(ray->dir, e2);
    const float det = vec3_dot(e1, p);
    if (det > -0.0001f && det < 0.0001f) return 0;
    const float inv = 1.0f / det;
    const struct vec3 s = vec3_sub(ray->origin, tri->a);
    const float u = vec3_dot(s, p) * inv;
    if (u < 0.0f || u > 1.0f) return 0;
    const struct vec3 q = vec3_cross(s, e1);
    const float v = vec3_dot(ray->dir, q) * inv;
    if (v < 0.0f || u + v > 1.0f) return 0;
    const float t = vec3_dot(e2, q) * inv;
    if (t <= 0.0f) return 0;
    *distance = t;
    return 1;
}

unsigned game_raycast(unsigned rounds)
{
    game_seed = 32;
    for (int i = 0; i < TRI_COUNT; ++i) {
        tris[i].a = frame_vec3(-8.0f, 16.0f);
        tris[i].a.z = game_value(4.0f, 24.0f);
        tris[i].b = vec3_add_scaled(tris[i].a, frame_vec3(-4.0f, 8.0f), 1.0f);
        tris[i].c = vec3_add_scaled(tris[i].a, frame_vec3(-4.0f, 8.0f), 1.0f);
    }
    for (int i = 0; i < RAY_COUNT; ++i) {
        rays[i].origin = frame_vec3(-6.0f, 12.0f);
        rays[i].origin.z = 0.0f;
        rays[i].dir = frame_vec3(-0.25f, 0.5f);
        rays[i].dir.z = 1.0f;
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 2; ++r) {
        for (int i = 0; i < RAY_COUNT; ++i) {
            float nearest = 1000.0f;
            int hit = -1;
            for (int t = 0; t < TRI_COUNT; ++t) {
                float d;
                if (ray_triangle(&rays[i], &tris[t], &d) && d < nearest) {
                    nearest = d;
                    hit = t;
                }
            }
            h = game_hash(h * 31u + (unsigned)hit, nearest * 0.25f);
            rays[i].origin.x += 0.125f;
            rays[i].dir.y -= 0.0078125f;
        }
    }
    return h;
}

/* Audio: a stereo buffer through two filter sections a channel (a low pass, then a peak), the gain of the
 * round applied and the samples clamped. */
#define AUDIO_FRAMES 1024
struct biquad {
    float b0, b1, b2, a1, a2;
    float x1, x2, y1, y2;
};
static float audio_in[AUDIO_FRAMES * 2], audio_out[AUDIO_FRAMES * 2];

static float biquad_step(struct biquad *f, float x)
{
    const float y = f->b0 * x + f->b1 * f->x1 + f->b2 * f->x2 - f->a1 * f->y1 - f->a2 * f->y2;
    f->x2 = f->x1;
    f->x1 = x;
    f->y2 = f->y1;
    f->y1 = y;
    return y;
}

static void biquad_set(struct biquad *f, float b0, float b1, float b2, float a1, float a2)
{
    f->b0 = b0;
    f->b1 = b1;
    f->b2 = b2;
    f->a1 = a1;
    f->a2 = a2;
    f->x1 = f->x2 = f->y1 = f->y2 = 0.0f;
}

unsigned game_biquad(unsigned rounds)
{
    game_seed = 33;
    for (int i = 0; i < AUDIO_FRAMES * 2; ++i) audio_in[i] = game_value(-0.5f, 1.0f);
    struct biquad filters[4];
    for (int c = 0; c < 2; ++c) {
        biquad_set(&filters[c * 2], 0.0675f, 0.135f, 0.0675f, -1.143f, 0.413f);
        biquad_set(&filters[c * 2 + 1], 1.05f, -1.6f, 0.7f, -1.6f, 0.75f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 2; ++r) {
        const float gain = 1.5f + 0.25f * (float)(r & 3);
        for (int i = 0; i < AUDIO_FRAMES; ++i) {
            const float left = biquad_step(&filters[1], biquad_step(&filters[0], audio_in[i * 2]));
            const float right = biquad_step(&filters[3], biquad_step(&filters[2], audio_in[i * 2 + 1]));
            audio_out[i * 2] = game_clamp(left * gain, -1.0f, 1.0f);
            audio_out[i * 2 + 1] = game_clamp(right * gain, -1.0f, 1.0f);
        }
        for (int i = r; i < AUDIO_FRAMES * 2; i += 61) h = game_hash(h, audio_out[i]);
    }
    return h;
}

/* General 4x4 inverses through the 2x2 minors of the upper and lower rows; a matrix whose determinant is
 * too small gives the identity. */
#define MATRIX_COUNT 128
struct mat4 {
    float m[16];
};
static struct mat4 matrices[MATRIX_COUNT], inverses[MATRIX_COUNT];

static int mat4_inverse(const struct mat4 *in, struct mat4 *out)
{
    return mat4_inverse_near(in->m, out->m, 0.001f);
}

unsigned game_inverse(unsigned rounds)
{
    game_seed = 34;
    for (int i = 0; i < MATRIX_COUNT; ++i) {
        float *m = matrices[i].m;
        for (int k = 0; k < 16; ++k) m[k] = (k % 5) == 0 ? game_value(2.0f, 2.0f) : game_value(-0.5f, 1.0f);
        /* Every sixteenth one has two equal rows. */
        if ((i & 15) == 5)
            for (int k = 0; k < 4; ++k) m[8 + k] = m[4 + k];
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        unsigned invertible = 0;
        for (int i = 0; i < MATRIX_COUNT; ++i) invertible += (unsigned)mat4_inverse(&matrices[i], &inverses[i]);
        h = h * 31u + invertible;
        for (int i = r & 7; i < MATRIX_COUNT; i += 9) h = game_hash(h, inverses[i].m[(i + r) & 15] * 4.0f);
        matrices[(r * 5) % MATRIX_COUNT].m[(r * 3) & 15] += 0.25f;
    }
    return h;
}

/* Value noise: four octaves of a lattice of values, each point's four corners picked by a hash of the cell
 * and blended by a smooth step, over a grid of samples that drifts each round. */
#define NOISE_W 40
#define NOISE_H 24
static float noise_lattice[256], noise_out[NOISE_W * NOISE_H];

static unsigned noise_cell(int x, int y)
{
    unsigned h = (unsigned)x * 73856093u ^ (unsigned)y * 19349663u;
    return (h ^ (h >> 13)) & 255u;
}

static float noise_fade(float t)
{
    return t * t * (3.0f - 2.0f * t);
}

static float noise_lerp(float a, float b, float t)
{
    return a + (b - a) * t;
}

static float value_noise(float x, float y)
{
    const int ix = (int)x, iy = (int)y;
    const float u = noise_fade(x - (float)ix), v = noise_fade(y - (float)iy);
    const float a = noise_lattice[noise_cell(ix, iy)], b = noise_lattice[noise_cell(ix + 1, iy)];
    const float c = noise_lattice[noise_cell(ix, iy + 1)], d = noise_lattice[noise_cell(ix + 1, iy + 1)];
    return noise_lerp(noise_lerp(a, b, u), noise_lerp(c, d, u), v);
}

unsigned game_noise(unsigned rounds)
{
    game_seed = 35;
    for (int i = 0; i < 256; ++i) noise_lattice[i] = game_value(-1.0f, 2.0f);
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 2; ++r) {
        const float ox = 3.0f + 0.375f * (float)r, oy = 5.0f + 0.25f * (float)r;
        for (int j = 0; j < NOISE_H; ++j)
            for (int i = 0; i < NOISE_W; ++i) {
                const float x = ox + 0.15625f * (float)i, y = oy + 0.15625f * (float)j;
                float sum = 0.0f, amplitude = 0.5f, frequency = 1.0f;
                for (int o = 0; o < 4; ++o) {
                    sum += amplitude * value_noise(x * frequency, y * frequency);
                    amplitude *= 0.5f;
                    frequency *= 2.0f;
                }
                noise_out[j * NOISE_W + i] = sum;
            }
        for (int i = r; i < NOISE_W * NOISE_H; i += 13) h = game_hash(h, noise_out[i]);
    }
    return h;
}

/* Vertex normals of a height field's mesh: each triangle's face normal added to its three corners (through
 * the index list), then every normal made unit length. The heights move each round. */
#define MESH_W 17
#define MESH_H 13
#define MESH_TRIS ((MESH_W - 1) * (MESH_H - 1) * 2)
struct mesh_vertex {
    struct vec3 pos, normal;
};
static struct mesh_vertex mesh[MESH_W * MESH_H];
static unsigned short mesh_index[MESH_TRIS * 3];

unsigned game_mesh_normals(unsigned rounds)
{
    game_seed = 36;
    for (int j = 0; j < MESH_H; ++j)
        for (int i = 0; i < MESH_W; ++i) {
            struct mesh_vertex *v = &mesh[j * MESH_W + i];
            v->pos.x = (float)i;
            v->pos.y = game_value(-1.0f, 2.0f);
            v->pos.z = (float)j;
        }
    int n = 0;
    for (int j = 0; j < MESH_H - 1; ++j)
        for (int i = 0; i < MESH_W - 1; ++i) {
            const unsigned short k = (unsigned short)(j * MESH_W + i);
            mesh_index[n++] = k;
            mesh_index[n++] = (unsigned short)(k + MESH_W);
            mesh_index[n++] = (unsigned short)(k + 1);
            mesh_index[n++] = (unsigned short)(k + 1);
            mesh_index[n++] = (unsigned short)(k + MESH_W);
            mesh_index[n++] = (unsigned short)(k + MESH_W + 1);
        }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < MESH_W * MESH_H; ++i) mesh[i].normal.x = mesh[i].normal.y = mesh[i].normal.z = 0.0f;
        for (int t = 0; t < MESH_TRIS; ++t) {
            const unsigned short *k = &mesh_index[t * 3];
            struct mesh_vertex *a = &mesh[k[0]], *b = &mesh[k[1]], *c = &mesh[k[2]];
            const struct vec3 face = vec3_cross(vec3_sub(b->pos, a->pos), vec3_sub(c->pos, a->pos));
            a->normal = vec3_add_scaled(a->normal, face, 1.0f);
            b->normal = vec3_add_scaled(b->normal, face, 1.0f);
            c->normal = vec3_add_scaled(c->normal, face, 1.0f);
        }
        for (int i = 0; i < MESH_W * MESH_H; ++i) {
            struct vec3 *nv = &mesh[i].normal;
            const float len2 = vec3_dot(*nv, *nv);
            if (len2 > 0.000001f) {
                const float inv = 1.0f / bench_root(len2);
                nv->x *= inv;
                nv->y *= inv;
                nv->z *= inv;
            }
        }
        for (int i = r; i < MESH_W * MESH_H; i += 7) h = game_hash(h, mesh[i].normal.x + mesh[i].normal.z);
        mesh[(r * 29) % (MESH_W * MESH_H)].pos.y += 0.375f;
    }
    return h;
}

/* Cameras following their targets: each eases towards a point behind and above its target, never lags
 * further than its leash, keeps its height within bounds and looks at the target through a unit vector. */
#define CAMERA_COUNT 64
struct camera {
    struct vec3 pos, look, offset;
    float leash, ease;
};
static struct camera cameras[CAMERA_COUNT];
static struct vec3 camera_targets[CAMERA_COUNT];

FRAME_HELPER static void camera_follow(struct camera *cam, struct vec3 target)
{
    const struct vec3 goal = vec3_add_scaled(target, cam->offset, 1.0f);
    struct vec3 delta = vec3_sub(goal, cam->pos);
    const float dist2 = vec3_dot(delta, delta);
    if (dist2 > cam->leash * cam->leash) {
        const float pull = 1.0f - cam->leash / bench_root(dist2);
        cam->pos = vec3_add_scaled(cam->pos, delta, pull);
        delta = vec3_sub(goal, cam->pos);
    }
    cam->pos = vec3_add_scaled(cam->pos, delta, cam->ease);
    cam->pos.y = game_clamp(cam->pos.y, target.y + 1.0f, target.y + 6.0f);
    const struct vec3 view = vec3_sub(target, cam->pos);
    const float len2 = vec3_dot(view, view);
    const float inv = len2 > 0.0001f ? 1.0f / bench_root(len2) : 0.0f;
    cam->look.x = view.x * inv;
    cam->look.y = view.y * inv;
    cam->look.z = view.z * inv;
}

unsigned game_follow(unsigned rounds)
{
    game_seed = 37;
    for (int i = 0; i < CAMERA_COUNT; ++i) {
        camera_targets[i] = frame_vec3(-32.0f, 64.0f);
        cameras[i].pos = vec3_add_scaled(camera_targets[i], frame_vec3(-8.0f, 16.0f), 1.0f);
        cameras[i].offset = frame_vec3(-4.0f, 8.0f);
        cameras[i].offset.y = game_value(2.0f, 2.0f);
        cameras[i].leash = game_value(3.0f, 4.0f);
        cameras[i].ease = game_value(0.0625f, 0.25f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 16; ++r) {
        const float step = 0.25f * (float)((r & 7) + 1);
        for (int i = 0; i < CAMERA_COUNT; ++i) {
            struct vec3 *t = &camera_targets[i];
            t->x += (i & 1) ? step : -step;
            t->z += (i & 2) ? 0.5f : -0.25f;
            t->y = (float)(r & 3);
            camera_follow(&cameras[i], *t);
        }
        h = game_hash(h, cameras[(r * 11) % CAMERA_COUNT].look.y);
    }
    for (int i = 0; i < CAMERA_COUNT; i += 3) h = game_hash(h, cameras[i].pos.y * 0.25f);
    return h;
}

/* Rigid bodies' inverse inertia in world space (the rotation from the orientation, times the body's
 * diagonal, times the rotation turned over) and the spin that the angular momentum gives, capped. */
#define BODY_COUNT 160
struct rigid_body {
    float q[4]; /* w, x, y, z */
    float inv_inertia[3];
    float momentum[3];
    float world[9];
    float spin[3];
};
static struct rigid_body bodies[BODY_COUNT];

static void quat_to_matrix(const float *q, float *m)
{
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y - w * z);
    m[2] = 2.0f * (x * z + w * y);
    m[3] = 2.0f * (x * y + w * z);
    m[4] = 1.0f - 2.0f * (x * x + z * z);
    m[5] = 2.0f * (y * z - w * x);
    m[6] = 2.0f * (x * z - w * y);
    m[7] = 2.0f * (y * z + w * x);
    m[8] = 1.0f - 2.0f * (x * x + y * y);
}

unsigned game_inertia(unsigned rounds)
{
    game_seed = 38;
    for (int i = 0; i < BODY_COUNT; ++i) {
        struct rigid_body *b = &bodies[i];
        quat_pick(b->q, 0.25f);
        for (int k = 0; k < 3; ++k) {
            b->inv_inertia[k] = game_value(0.125f, 2.0f);
            b->momentum[k] = game_value(-8.0f, 16.0f);
        }
    }
    const float most = 16.0f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        unsigned capped = 0;
        for (int i = 0; i < BODY_COUNT; ++i) {
            struct rigid_body *b = &bodies[i];
            float rot[9];
            quat_to_matrix(b->q, rot);
            for (int row = 0; row < 3; ++row)
                for (int col = 0; col < 3; ++col)
                    b->world[row * 3 + col] = rot[row * 3] * b->inv_inertia[0] * rot[col * 3] +
                                              rot[row * 3 + 1] * b->inv_inertia[1] * rot[col * 3 + 1] +
                                              rot[row * 3 + 2] * b->inv_inertia[2] * rot[col * 3 + 2];
            const float *L = b->momentum, *I = b->world;
            float sx = I[0] * L[0] + I[1] * L[1] + I[2] * L[2];
            float sy = I[3] * L[0] + I[4] * L[1] + I[5] * L[2];
            float sz = I[6] * L[0] + I[7] * L[1] + I[8] * L[2];
            const float s2 = sx * sx + sy * sy + sz * sz;
            if (s2 > most * most) {
                const float k = most / bench_root(s2);
                sx *= k;
                sy *= k;
                sz *= k;
                ++capped;
            }
            b->spin[0] = sx;
            b->spin[1] = sy;
            b->spin[2] = sz;
        }
        h = h * 31u + capped;
        for (int i = r & 3; i < BODY_COUNT; i += 11) h = game_hash(h, bodies[i].spin[i % 3] * 0.25f);
        bodies[(r * 7) % BODY_COUNT].momentum[r % 3] += 1.5f;
    }
    return h;
}
