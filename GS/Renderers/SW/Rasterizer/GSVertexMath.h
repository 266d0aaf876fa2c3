#pragma once
// Lane-by-lane arithmetic on software vertices for the rasterizer's walks.

#include "GS/Renderers/SW/Data/GSVertexSW.h"

#include <algorithm>
#include <cmath>

// b - a in every field a walk reads (x, y as floats, z as a double, both quads).
inline GSVertexSW vertex_difference(const GSVertexSW& b, const GSVertexSW& a) {
    GSVertexSW d;
    d.x = b.x - a.x;
    d.y = b.y - a.y;
    d.z = b.z - a.z;
    for (int i = 0; i < 4; ++i) {
        d.t[i] = b.t[i] - a.t[i];
        d.c[i] = b.c[i] - a.c[i];
    }
    return d;
}

// d / len in every field a walk reads: the step per pixel along a major extent of len.
inline GSVertexSW vertex_step(const GSVertexSW& d, float len) {
    GSVertexSW s;
    s.x = d.x / len;
    s.y = d.y / len;
    s.z = d.z / double(len);
    for (int i = 0; i < 4; ++i) {
        s.t[i] = d.t[i] / len;
        s.c[i] = d.c[i] / len;
    }
    return s;
}

// a + u * step in every field a walk reads.
inline GSVertexSW vertex_at(const GSVertexSW& a, float u, const GSVertexSW& step) {
    GSVertexSW at;
    at.x = a.x + u * step.x;
    at.y = a.y + u * step.y;
    at.z = a.z + double(u) * step.z;
    for (int i = 0; i < 4; ++i) {
        at.t[i] = a.t[i] + u * step.t[i];
        at.c[i] = a.c[i] + u * step.c[i];
    }
    return at;
}

// A float pixel coordinate as an int, held to a range no walk leaves (so huge values cannot overflow).
inline int pixel_int(float v) { return static_cast<int>(std::clamp(v, -1048576.0f, 1048576.0f)); }

// Record values: z within [0, zmax] (NaN gives zmax), fog and colour lanes within [0, 32640].
inline double clamp_record_z(double z, double zmax) { return !(z < zmax) ? zmax : (z < 0.0 ? 0.0 : z); }
inline float clamp_lane(float v) { return std::min(std::max(v, 0.0f), 32640.0f); }

// One walk step: position, z and both quads advance by the step.
inline void vertex_advance(GSVertexSW& at, const GSVertexSW& step) {
    at.x += step.x;
    at.y += step.y;
    at.z += step.z;
    for (int i = 0; i < 4; ++i) {
        at.t[i] += step.t[i];
        at.c[i] += step.c[i];
    }
}

// A one-pixel record of a walk at pixel (x, y) with the walk's values, clamped; x keeps the walk's x.
inline void fill_record(GSVertexSW& r, const GSVertexSW& at, int x, int y, double zmax) {
    r.x = at.x;
    r.y = at.y;
    r.z = clamp_record_z(at.z, zmax);
    r.count = 1;
    r.left = x;
    r.top = y;
    for (int i = 0; i < 3; ++i) r.t[i] = at.t[i];
    r.t[3] = clamp_lane(at.t[3]);
    for (int i = 0; i < 4; ++i) r.c[i] = clamp_lane(at.c[i]);
}
