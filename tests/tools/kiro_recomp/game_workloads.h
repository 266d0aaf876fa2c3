// The game-like float workloads of guest/kiro_game_bench.c, kiro_game_shapes.c and kiro_game_frames.c, by
// name, with their host builds.
#pragma once

extern "C" {
// C linkage keeps these names unmangled, so they link against the workloads' C sources. All take a
// round count and return an unsigned result, the one signature the table below can hold.
unsigned game_particles(unsigned rounds);
unsigned game_transform(unsigned rounds);
unsigned game_skinning(unsigned rounds);
unsigned game_collision(unsigned rounds);
unsigned game_spline(unsigned rounds);
unsigned game_convert(unsigned rounds);
unsigned game_dot(unsigned rounds);
unsigned game_ai(unsigned rounds);
unsigned game_cloth(unsigned rounds);
unsigned game_lighting(unsigned rounds);
unsigned game_transform_wide(unsigned rounds);
unsigned game_morph(unsigned rounds);
unsigned game_cull(unsigned rounds);
unsigned game_slerp(unsigned rounds);
unsigned game_heat(unsigned rounds);
unsigned game_fog(unsigned rounds);
unsigned game_springs(unsigned rounds);
unsigned game_ik(unsigned rounds);
unsigned game_spin(unsigned rounds);
unsigned game_raycast(unsigned rounds);
unsigned game_biquad(unsigned rounds);
unsigned game_inverse(unsigned rounds);
unsigned game_noise(unsigned rounds);
unsigned game_mesh_normals(unsigned rounds);
unsigned game_follow(unsigned rounds);
unsigned game_inertia(unsigned rounds);
}

namespace kiro_test {

// One workload under two handles: the name as text, for finding it by symbol in a guest module,
// and a pointer for calling the host build directly with the same number of rounds.
struct GameWorkload {
    const char* name;
    unsigned (*native)(unsigned);
};

// Each name spells its function exactly; a typing slip in the string would still compile, and
// would show only when the name is looked up. A new workload needs both a declaration above and a
// row here, since one that is declared but not listed is silently passed over by code that walks
// the table. Being inline, the table can be included from several source files and remains a
// single object.
inline constexpr GameWorkload kGameWorkloads[] = {
    {"game_particles", game_particles}, {"game_transform", game_transform}, {"game_skinning", game_skinning},
    {"game_collision", game_collision}, {"game_spline", game_spline},       {"game_convert", game_convert},
    {"game_dot", game_dot},             {"game_ai", game_ai},               {"game_cloth", game_cloth},
    {"game_lighting", game_lighting},   {"game_transform_wide", game_transform_wide}, {"game_morph", game_morph},
    {"game_cull", game_cull},           {"game_slerp", game_slerp},         {"game_heat", game_heat},
    {"game_fog", game_fog},             {"game_springs", game_springs},     {"game_ik", game_ik},
    {"game_spin", game_spin},           {"game_raycast", game_raycast},     {"game_biquad", game_biquad},
    {"game_inverse", game_inverse},     {"game_noise", game_noise},
    {"game_mesh_normals", game_mesh_normals},
    {"game_follow", game_follow},       {"game_inertia", game_inertia},
};

} // namespace kiro_test
