/* Float workloads of the shapes a game's EE time goes to, built both for the guest and for the host: physics,
 * transforms, animation, collision, curves, conversions, dot products and decisions on floats. Each takes a
 * number of rounds and returns a checksum of its results. */
#include "kiro_bench_root.h"
#include "kiro_game_values.h"

/* Runs float-heavy kernels over static arrays and reduces each one's results to an unsigned
   checksum. A workload sets game_seed before its first draw, fills its arrays through game_value,
   repeats its kernel for a fixed multiple of the rounds asked for, and folds samples of the output
   into the result. The order and number of draws decide the inputs, so adding, dropping or
   swapping one changes the checksum. Several workloads lay out game_points and game_out in their
   own way, and all set game_seed, so two of them must not run at the same time. */
#define GAME_COUNT 512

/* Particles under gravity, bouncing off the floor and the walls, their speed capped through a
 * normalisation. */
static float game_pos[GAME_COUNT * 3], game_vel[GAME_COUNT * 3];

unsigned game_particles(unsigned rounds)
{
    game_seed = 1;
    for (int i = 0; i < GAME_COUNT * 3; ++i) {
        game_pos[i] = game_value(-8.0f, 16.0f);
        game_vel[i] = game_value(-4.0f, 8.0f);
    }
    /* The step is 1/64 and the constants are exact in binary, so gravity adds exactly -0.15234375
       to the vertical velocity before any rounding of the sum. */
    const float dt = 0.015625f, gravity = -9.75f, cap = 6.0f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            float *p = &game_pos[i * 3], *v = &game_vel[i * 3];
            /* Velocity changes before position, so the position moves by this step's new velocity.
               Swapping the two gives other paths and another checksum. */
            v[1] += gravity * dt;
            p[0] += v[0] * dt;
            p[1] += v[1] * dt;
            p[2] += v[2] * dt;
            /* The overshoot is mirrored about the floor at -8: a height of -8.25 becomes -16 +
               8.25 = -7.75, and a fall of -4 becomes a rise of 3. */
            if (p[1] < -8.0f) {
                p[1] = -16.0f - p[1];
                v[1] = -v[1] * 0.75f;
            }
            if (p[0] > 8.0f || p[0] < -8.0f) v[0] = -v[0];
            if (p[2] > 8.0f || p[2] < -8.0f) v[2] = -v[2];
            const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
            /* Comparing squares leaves the root to the particles that exceed the cap, and it also
               keeps the division away from a zero length. A velocity of (0, -8, 6) has len2 100,
               so s is 0.6 and the result (0, -4.8, 3.6) has length 6. */
            if (len2 > cap * cap) {
                const float s = cap / bench_root(len2);
                v[0] *= s;
                v[1] *= s;
                v[2] *= s;
            }
        }
    }
    /* A stride of 7 shares no factor with the 3 floats of a particle, so the samples take x, y and
       z in turn. */
    for (int i = 0; i < GAME_COUNT * 3; i += 7) h = game_hash(h, game_pos[i]);
    return h;
}

/* Points through a 3x4 matrix, each coordinate clamped to the view's box. */
static float game_points[GAME_COUNT * 4], game_out[GAME_COUNT * 4];

unsigned game_transform(unsigned rounds)
{
    game_seed = 2;
    float m[12];
    for (int i = 0; i < 12; ++i) m[i] = game_value(-1.5f, 3.0f);
    for (int i = 0; i < GAME_COUNT * 4; ++i) game_points[i] = game_value(-16.0f, 32.0f);
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            const float *p = &game_points[i * 4];
            float *o = &game_out[i * 4];
            /* The matrix is stored by rows with the translation in m[3], m[7] and m[11]. The
               fourth float of a point is not read; it counts as 1, so the translation is added
               whole. */
            const float x = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
            const float y = m[4] * p[0] + m[5] * p[1] + m[6] * p[2] + m[7];
            const float z = m[8] * p[0] + m[9] * p[1] + m[10] * p[2] + m[11];
            o[0] = game_clamp(x, -40.0f, 40.0f);
            o[1] = game_clamp(y, -30.0f, 30.0f);
            o[2] = game_clamp(z, 0.5f, 100.0f);
            o[3] = 1.0f;
        }
        /* Shifting the x translation makes the next pass compute other values, so the passes are
           not repeats of one another. */
        m[3] += 0.25f;
        /* The index is a multiple of 4, so it picks the x of point r * 17 modulo 512, the
           coordinate that the moving translation affects. At r = 31 it is 2108 % 2048 = 60, which
           is point 15. As 17 is odd, 512 passes visit every point once. */
        h = game_hash(h, game_out[(r * 4 * 17) % (GAME_COUNT * 4)]);
    }
    for (int i = 0; i < GAME_COUNT * 4; i += 5) h = game_hash(h, game_out[i]);
    return h;
}

/* The same transform and clamps over far more points than a branch predictor learns, once each a round:
 * which bound a coordinate meets follows the data. */
#define GAME_WIDE_COUNT 65536
/* Each array holds 262144 floats, 1 MiB at four bytes a float, so a pass also streams through far
   more memory than game_transform does. */
static float game_wide_points[GAME_WIDE_COUNT * 4], game_wide_out[GAME_WIDE_COUNT * 4];

/* There is one pass a round here, not four, and no hash inside the loop. Each pass overwrites the
   whole output, so the checksum reflects the last pass, with the translation it had reached by
   then. */
unsigned game_transform_wide(unsigned rounds)
{
    game_seed = 12;
    float m[12];
    for (int i = 0; i < 12; ++i) m[i] = game_value(-1.5f, 3.0f);
    for (int i = 0; i < GAME_WIDE_COUNT * 4; ++i) game_wide_points[i] = game_value(-16.0f, 32.0f);
    /* The x and y bounds are half those of game_transform, so more coordinates end on a bound. */
    static const float lo[3] = {-20.0f, -15.0f, 0.5f}, hi[3] = {20.0f, 15.0f, 100.0f};
    unsigned h = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        for (int i = 0; i < GAME_WIDE_COUNT; ++i) {
            const float *p = &game_wide_points[i * 4];
            float *o = &game_wide_out[i * 4];
            for (int k = 0; k < 3; ++k) {
                const float *row = &m[k * 4];
                o[k] = game_clamp(row[0] * p[0] + row[1] * p[1] + row[2] * p[2] + row[3], lo[k], hi[k]);
            }
            o[3] = 1.0f;
        }
        m[3] += 0.25f;
    }
    /* 97 leaves 1 when divided by 4, so successive samples step through the four lanes of a point
       while touching only 2703 of the floats. */
    for (int i = 0; i < GAME_WIDE_COUNT * 4; i += 97) h = game_hash(h, game_wide_out[i]);
    return h;
}

/* Skinning: each vertex through two of eight bone matrices, the results blended by its weights. */
#define GAME_BONES 8
/* Each bone is twelve floats, a 3x4 matrix by rows. One weight a vertex is enough, since the
   second bone gets what remains of 1. */
static float game_bones[GAME_BONES * 12], game_weights[GAME_COUNT];
static unsigned char game_bone_of[GAME_COUNT * 2];

unsigned game_skinning(unsigned rounds)
{
    game_seed = 3;
    for (int i = 0; i < GAME_BONES * 12; ++i) game_bones[i] = game_value(-1.0f, 2.0f);
    for (int i = 0; i < GAME_COUNT * 4; ++i) game_points[i] = game_value(-4.0f, 8.0f);
    for (int i = 0; i < GAME_COUNT; ++i) {
        game_weights[i] = game_value(0.0f, 1.0f);
        /* The cast binds before the remainder, so the two picks are bits 8 to 10 and bits 12 to 14
           of the same seed, both in 0 to 7. Both may name the same bone, and the blend then gives
           that bone's own transform. GAME_BONES has to stay small enough for an index to fit a
           byte. */
        game_bone_of[i * 2] = (unsigned char)(game_seed >> 8) % GAME_BONES;
        game_bone_of[i * 2 + 1] = (unsigned char)(game_seed >> 12) % GAME_BONES;
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            const float *p = &game_points[i * 4];
            const float *a = &game_bones[game_bone_of[i * 2] * 12], *b = &game_bones[game_bone_of[i * 2 + 1] * 12];
            const float wa = game_weights[i], wb = 1.0f - wa;
            float *o = &game_out[i * 4];
            for (int row = 0; row < 3; ++row) {
                const float va = a[row * 4] * p[0] + a[row * 4 + 1] * p[1] + a[row * 4 + 2] * p[2] + a[row * 4 + 3];
                const float vb = b[row * 4] * p[0] + b[row * 4 + 1] * p[1] + b[row * 4 + 2] * p[2] + b[row * 4 + 3];
                o[row] = va * wa + vb * wb;
            }
        }
        /* One matrix entry moves a pass, going round all 96: at r = 13 it is entry 1 of bone 1. */
        game_bones[r % (GAME_BONES * 12)] += 0.125f;
    }
    for (int i = 0; i < GAME_COUNT * 4; i += 3) h = game_hash(h, game_out[i]);
    return h;
}

/* Sphere against sphere and box against box over pairs of nearby objects: the contacts and their depth. */
static float game_spheres[GAME_COUNT * 4], game_boxes[GAME_COUNT * 6];

unsigned game_collision(unsigned rounds)
{
    game_seed = 4;
    for (int i = 0; i < GAME_COUNT; ++i) {
        game_spheres[i * 4] = game_value(-10.0f, 20.0f);
        game_spheres[i * 4 + 1] = game_value(-10.0f, 20.0f);
        game_spheres[i * 4 + 2] = game_value(-10.0f, 20.0f);
        game_spheres[i * 4 + 3] = game_value(0.25f, 2.0f);
        for (int k = 0; k < 3; ++k) {
            const float c = game_value(-10.0f, 20.0f), e = game_value(0.25f, 2.0f);
            /* A box is kept as its three low corners followed by its three high ones. The half
               extent is drawn from 0.25 up, so low stays below high, which the overlap test relies
               on. */
            game_boxes[i * 6 + k] = c - e;
            game_boxes[i * 6 + 3 + k] = c + e;
        }
    }
    unsigned contacts = 0;
    float depth = 0.0f;
    for (unsigned r = 0; r < rounds; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            const float *s = &game_spheres[i * 4], *a = &game_boxes[i * 6];
            for (int k = 1; k <= 8; ++k) {
                /* The mask wraps the index only because GAME_COUNT is a power of two: i = 500 with
                   k = 1 gives 537 & 511 = 25. The offsets run from 37 to 296, so an object does
                   not meet itself, and no pair comes up twice in a round. */
                const int j = (i + k * 37) & (GAME_COUNT - 1);
                const float *t = &game_spheres[j * 4], *b = &game_boxes[j * 6];
                const float dx = s[0] - t[0], dy = s[1] - t[1], dz = s[2] - t[2], rr = s[3] + t[3];
                const float d2 = dx * dx + dy * dy + dz * dz;
                /* The root is needed only for a contact's depth, so the test itself uses squares.
                   Radii adding to 3.5 at a distance of 3 compare 9 with 12.25 and add a depth of
                   0.5. */
                if (d2 < rr * rr) {
                    ++contacts;
                    depth += rr - bench_root(d2);
                }
                /* Boxes overlap when their ranges meet on all three axes, and touching faces
                   count. The chain stops at the first axis that separates them. A box contact adds
                   3 where a sphere contact adds 1. */
                if (a[0] <= b[3] && b[0] <= a[3] && a[1] <= b[4] && b[1] <= a[4] && a[2] <= b[5] && b[2] <= a[5])
                    contacts += 3;
            }
        }
        game_spheres[(r * 4) % (GAME_COUNT * 4)] += 0.5f;
    }
    /* Depth enters in whole sixteenths, cut towards zero: 2.6 gives 41. */
    return contacts * 31u + (unsigned)(int)(depth * 16.0f);
}

/* Catmull-Rom curves through control points, evaluated at even steps of t. */
#define GAME_KEYS 64

unsigned game_spline(unsigned rounds)
{
    game_seed = 5;
    for (int i = 0; i < GAME_KEYS * 4; ++i) game_points[i] = game_value(-20.0f, 40.0f);
    unsigned h = 0;
    for (unsigned r = 0; r < rounds; ++r) {
        /* A segment needs four keys in a row, so the last one starts at key 60 and reads up to key
           63. */
        for (int seg = 0; seg + 3 < GAME_KEYS; ++seg) {
            for (int step = 0; step < 16; ++step) {
                /* t runs from 0 to 0.9375. It stops short of 1 because that point is the next
                   segment's t = 0. */
                const float t = (float)step * 0.0625f, t2 = t * t, t3 = t2 * t;
                float sum = 0.0f;
                for (int c = 0; c < 3; ++c) {
                    const float p0 = game_points[seg * 4 + c], p1 = game_points[seg * 4 + 4 + c];
                    const float p2 = game_points[seg * 4 + 8 + c], p3 = game_points[seg * 4 + 12 + c];
                    /* At t = 0 this reduces to p1 and at t = 1 to p2, so neighbouring segments
                       join; p0 and p3 only shape the tangents. */
                    const float v = 0.5f * ((2.0f * p1) + (-p0 + p2) * t + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * t2 +
                                            (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * t3);
                    /* A round yields 2928 values for 2048 places, so the index wraps and later
                       segments overwrite the first ones. The checksum therefore uses sum and not
                       this array. */
                    game_out[((seg * 16 + step) * 3 + c) % (GAME_COUNT * 4)] = v;
                    sum += v;
                }
                h = game_hash(h, sum);
            }
        }
        game_points[r % (GAME_KEYS * 4)] += 0.25f;
    }
    return h;
}

/* Floats to fixed-point words and back: quantised positions, colours packed into bytes, counts as floats. */
static int game_words[GAME_COUNT * 4];

unsigned game_convert(unsigned rounds)
{
    game_seed = 6;
    for (int i = 0; i < GAME_COUNT * 4; ++i) game_points[i] = game_value(-100.0f, 200.0f);
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < GAME_COUNT * 4; ++i) {
            /* The cast cuts towards zero, not down: -3.14 becomes -50.24, then -50, and comes back
               as -3.125. */
            const int q = (int)(game_points[i] * 16.0f);
            game_words[i] = q;
            const float back = (float)q * 0.0625f;
            /* The starting values of -100 to 100 map to about 78 to 178. The upper clamp comes
               into play only after the loop below has raised some points over many passes. */
            const int colour = (int)(back * 0.5f + 128.0f);
            h += (unsigned)(colour < 0 ? 0 : colour > 255 ? 255 : colour);
        }
        /* Every fourth point is replaced by its quantised value plus r sixteenths, so these points
           climb faster as the passes go on while the others keep their first values. */
        for (int i = 0; i < GAME_COUNT * 4; i += 4) game_points[i] = (float)(game_words[i] + (int)r) * 0.0625f;
    }
    return h;
}

/* Sums of products over arrays: a dot product of long vectors and a weighted sum of rows. */
static float game_a[GAME_COUNT * 2], game_b[GAME_COUNT * 2];

unsigned game_dot(unsigned rounds)
{
    game_seed = 7;
    for (int i = 0; i < GAME_COUNT * 2; ++i) {
        game_a[i] = game_value(-2.0f, 4.0f);
        game_b[i] = game_value(-2.0f, 4.0f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        float sum = 0.0f;
        /* The products are added strictly in index order. Float addition is not associative, so
           regrouping the sum, as a vectorised version would, can change the checksum. */
        for (int i = 0; i < GAME_COUNT * 2; ++i) sum += game_a[i] * game_b[i];
        float weighted = 0.0f;
        for (int i = 0; i < GAME_COUNT * 2; i += 4)
            weighted += game_a[i] * 0.5f + game_a[i + 1] * game_b[i + 1] - game_a[i + 2] * 0.25f;
        /* The weighted sum can be negative, and converting a negative float straight to unsigned
           is undefined, so it goes through int first. */
        h = game_hash(h, sum) + (unsigned)(int)weighted;
        game_a[r % (GAME_COUNT * 2)] += 0.0625f;
    }
    return h;
}

/* Agents that seek a target, flee when hurt and wander otherwise: compares and branches on floats. */
static float game_agents[GAME_COUNT * 4];

/* An agent is x, y, a condition from which it flees when low, and a state code: 1 beside the
   target, 2 fleeing, 3 seeking, 0 at the start or once a flight is over. */
unsigned game_ai(unsigned rounds)
{
    game_seed = 8;
    for (int i = 0; i < GAME_COUNT; ++i) {
        game_agents[i * 4] = game_value(-50.0f, 100.0f);
        game_agents[i * 4 + 1] = game_value(-50.0f, 100.0f);
        game_agents[i * 4 + 2] = game_value(0.0f, 100.0f);
        game_agents[i * 4 + 3] = 0.0f;
    }
    float tx = 0.0f, ty = 0.0f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            float *a = &game_agents[i * 4];
            const float dx = tx - a[0], dy = ty - a[1];
            /* The distance is the sum of the absolute differences, which needs no root: 3 and -4
               give 7. */
            const float d = (dx < 0.0f ? -dx : dx) + (dy < 0.0f ? -dy : dy);
            /* This test comes first, so a low condition overrides the distance. Beside the target
               an agent loses 1.5 a pass: 26 drops to 24.5, the next pass flees and restores it to
               25, and the pass after that chooses by distance again. */
            if (a[2] < 25.0f) {
                a[0] -= dx * 0.0625f;
                a[1] -= dy * 0.0625f;
                a[2] += 0.5f;
                a[3] = 2.0f;
            } else if (d < 4.0f) {
                a[2] -= 1.5f;
                a[3] = 1.0f;
            } else if (d < 30.0f) {
                a[0] += dx * 0.125f;
                a[1] += dy * 0.125f;
                a[3] = 3.0f;
            } else {
                /* This branch leaves the state code alone, so the drift depends on what the agent
                   did last: to the right after fleeing or seeking, to the left otherwise. */
                a[0] += (a[3] > 1.5f ? 0.25f : -0.25f);
                a[1] += dx > dy ? 0.5f : -0.5f;
                a[2] = a[2] > 99.0f ? 99.0f : a[2] + 0.125f;
            }
            /* The exact comparison holds because the code is only ever assigned whole literals.
               Clearing it turns the drift above to the left. */
            if (a[3] == 2.0f && a[2] > 60.0f) a[3] = 0.0f;
        }
        /* The target moves after all agents have acted, so they all see the same point within a
           pass. x climbs from 0 to 40.5 in 54 passes and then jumps to -40; y goes the other way
           at its own pace, so the two do not wrap together. */
        tx = tx > 40.0f ? -40.0f : tx + 0.75f;
        ty = ty < -40.0f ? 40.0f : ty - 0.5f;
    }
    for (int i = 0; i < GAME_COUNT * 4; i += 3) h = game_hash(h, game_agents[i]);
    return h;
}

/* A cloth of springs: each node pulled towards its four neighbours and down, damped, with a cap on its
 * stretch; the new positions go to a second grid, which becomes the first on the next step. */
#define GAME_CLOTH 16
static float game_cloth_a[GAME_CLOTH * GAME_CLOTH * 2], game_cloth_b[GAME_CLOTH * GAME_CLOTH * 2];
static float game_cloth_v[GAME_CLOTH * GAME_CLOTH * 2];

unsigned game_cloth(unsigned rounds)
{
    game_seed = 9;
    for (int i = 0; i < GAME_CLOTH * GAME_CLOTH; ++i) {
        game_cloth_a[i * 2] = (float)(i % GAME_CLOTH) + game_value(-0.25f, 0.5f);
        game_cloth_a[i * 2 + 1] = (float)(i / GAME_CLOTH) + game_value(-0.25f, 0.5f);
        game_cloth_v[i * 2] = 0.0f;
        game_cloth_v[i * 2 + 1] = 0.0f;
    }
    const float k = 0.125f, damp = 0.9375f, pull = -0.015625f, most = 0.75f;
    /* Every position is read from one grid and written to the other, so a node sees its neighbours
       as they were before the step and the order of the loops does not matter. Velocities can be
       updated in place because only their own node reads them. */
    float *from = game_cloth_a, *to = game_cloth_b;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 2; ++r) {
        /* Leaving out the outermost rows and columns keeps all four neighbour indices inside the
           grid. */
        for (int y = 1; y < GAME_CLOTH - 1; ++y) {
            for (int x = 1; x < GAME_CLOTH - 1; ++x) {
                const int i = (y * GAME_CLOTH + x) * 2;
                const float px = from[i], py = from[i + 1];
                /* This is the sum of the four neighbours less four times the node, zero when the
                   node sits at their average. With neighbours at 2, 4, 3 and 3 and the node at 2.5
                   it is 2, which gives a node at rest a velocity of 2 * 0.125 * 0.9375 = 0.234375. */
                const float fx = (from[i - 2] + from[i + 2] - 2.0f * px) +
                                 (from[i - GAME_CLOTH * 2] + from[i + GAME_CLOTH * 2] - 2.0f * px);
                const float fy = (from[i - 1] + from[i + 3] - 2.0f * py) +
                                 (from[i - GAME_CLOTH * 2 + 1] + from[i + GAME_CLOTH * 2 + 1] - 2.0f * py) + pull;
                float vx = (game_cloth_v[i] + fx * k) * damp, vy = (game_cloth_v[i + 1] + fy * k) * damp;
                /* The cap acts on each velocity component, so a node moves at most 0.75 along an
                   axis in one step. */
                if (vx > most) vx = most;
                if (vx < -most) vx = -most;
                if (vy > most) vy = most;
                if (vy < -most) vy = -most;
                game_cloth_v[i] = vx;
                game_cloth_v[i + 1] = vy;
                to[i] = px + vx;
                to[i + 1] = py + vy;
            }
        }
        /* After the swap, from is the grid just written, which is what both hashes must read. The
           number of passes is even, so the last result lies in game_cloth_a. */
        float *t = from;
        from = to;
        to = t;
        h = game_hash(h, from[(GAME_CLOTH + 1 + r % 8) * 2]);
    }
    for (int i = 0; i < GAME_CLOTH * GAME_CLOTH * 2; i += 5) h = game_hash(h, from[i]);
    return h;
}

/* Vertex lighting: a diffuse term from each of three lights, the nearer lights brighter, the colour clamped
 * and packed into bytes. */
static float game_normals[GAME_COUNT * 3];
static unsigned game_colours[GAME_COUNT];

unsigned game_lighting(unsigned rounds)
{
    game_seed = 10;
    float light[9], tint[9];
    for (int i = 0; i < 9; ++i) {
        light[i] = game_value(-10.0f, 20.0f);
        tint[i] = game_value(0.0f, 1.0f);
    }
    /* Points are packed three floats each here, not four as in the transforms, so the loops below
       step by 3. */
    for (int i = 0; i < GAME_COUNT * 3; ++i) {
        game_points[i] = game_value(-8.0f, 16.0f);
        game_normals[i] = game_value(-1.0f, 2.0f);
    }
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 2; ++r) {
        for (int i = 0; i < GAME_COUNT; ++i) {
            const float *p = &game_points[i * 3], *n = &game_normals[i * 3];
            float red = 0.125f, green = 0.125f, blue = 0.125f;
            for (int l = 0; l < 3; ++l) {
                const float dx = light[l * 3] - p[0], dy = light[l * 3 + 1] - p[1], dz = light[l * 3 + 2] - p[2];
                const float d2 = dx * dx + dy * dy + dz * dz;
                /* Neither vector is normalised, so no root is needed, and the 1 keeps the divisor
                   above zero. For a unit normal facing the light the term is d / (1 + d2): 0.5 at
                   distance 1 and 0.3 at distance 3. */
                float lambert = (dx * n[0] + dy * n[1] + dz * n[2]) / (1.0f + d2);
                /* A light behind the surface adds nothing. As the tints are not negative, no
                   channel falls below its ambient 0.125, and so the packing needs only an upper
                   clamp. */
                if (lambert < 0.0f) lambert = 0.0f;
                red += lambert * tint[l * 3];
                green += lambert * tint[l * 3 + 1];
                blue += lambert * tint[l * 3 + 2];
            }
            const int cr = (int)(red * 255.0f), cg = (int)(green * 255.0f), cb = (int)(blue * 255.0f);
            /* Red takes the low byte, then green, then blue. Without the clamp a channel above 255
               would spill into the next byte. */
            game_colours[i] = (unsigned)(cr > 255 ? 255 : cr) | (unsigned)(cg > 255 ? 255 : cg) << 8 |
                              (unsigned)(cb > 255 ? 255 : cb) << 16;
        }
        /* 4 and 9 share no factor, so nine passes move each of the nine light coordinates once. */
        light[(r * 4) % 9] += 0.5f;
        for (int i = 0; i < GAME_COUNT; i += 7) h = h * 31u + game_colours[i];
    }
    return h;
}

/* Morph targets: each vertex its base shape plus two targets' offsets by weights that change each round,
 * then scaled and moved, with no branch in the vertex's code. */
static float game_morph_a[GAME_COUNT * 4], game_morph_b[GAME_COUNT * 4];

unsigned game_morph(unsigned rounds)
{
    game_seed = 13;
    for (int i = 0; i < GAME_COUNT * 4; ++i) {
        game_points[i] = game_value(-4.0f, 8.0f);
        game_morph_a[i] = game_value(-1.0f, 2.0f);
        game_morph_b[i] = game_value(-1.0f, 2.0f);
    }
    const float scale = 0.5f, lift = 2.0f;
    unsigned h = 0;
    for (unsigned r = 0; r < rounds * 4; ++r) {
        /* The weights add up to 1 and repeat every eight passes, wa going from 0 to 0.875. The
           inputs stay fixed, so passes r and r + 8 compute the same shape. */
        const float wa = 0.125f * (float)(r & 7), wb = 1.0f - wa;
        for (int i = 0; i < GAME_COUNT; ++i) {
            const float *p = &game_points[i * 4], *a = &game_morph_a[i * 4], *b = &game_morph_b[i * 4];
            float *o = &game_out[i * 4];
            o[0] = (p[0] + a[0] * wa + b[0] * wb) * scale;
            /* The lift is added after the scaling, so it moves y by the full 2 and not by half of
               it. */
            o[1] = (p[1] + a[1] * wa + b[1] * wb) * scale + lift;
            o[2] = (p[2] + a[2] * wa + b[2] * wb) * scale;
        }
        /* The index is a multiple of 4, so this samples the x of point r * 13 modulo 512. */
        h = game_hash(h, game_out[(r * 4 * 13) % (GAME_COUNT * 4)]);
    }
    for (int i = 0; i < GAME_COUNT * 4; i += 5) h = game_hash(h, game_out[i]);
    return h;
}
