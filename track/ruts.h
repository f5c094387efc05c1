// The per-wheel rut recorder and the rut point it gathers. A recorder groups
// the wheel's ground samples into rut points until a packet of them is sent;
// the same point record fills the erode queue on the receiving side.
#pragma once

inline constexpr int rut_recorder_points = 64;
inline constexpr int rut_point_max_samples = 16;

struct erode_point {
    float x;
    float z;
    float push_x;  // -1..1: the horizontal direction the wheel pushes the ground,
    float push_z;  // of length 0.125 (just over the threshold) to 1 (full strength)
    int samples;   // ticks the point stands for: 1..16 here, low 4 bits after the wire
};

struct rut_recorder {
    erode_point points[rut_recorder_points];
    float delta_min[2];  // smallest x and z step between consecutive points
    float delta_max[2];  // largest x and z step
    int last_point_tick;
    int point_count;
    float last_position[2];  // x, z of the previous sample
    float sum_position[2];   // of the samples of the point being built
    float sum_push[2];
    float travel;            // distance covered by those samples
    int sample_count;
};

// Forgets the packet and the point being built; the point slots keep their
// old contents.
inline void reset_rut_recorder(rut_recorder& recorder) {
    recorder.point_count = 0;
    recorder.last_point_tick = 0;
    recorder.delta_min[0] = recorder.delta_min[1] = 0.0f;
    recorder.delta_max[0] = recorder.delta_max[1] = 0.0f;
    recorder.last_position[0] = recorder.last_position[1] = 0.0f;
    recorder.sum_position[0] = recorder.sum_position[1] = 0.0f;
    recorder.sum_push[0] = recorder.sum_push[1] = 0.0f;
    recorder.travel = 0.0f;
    recorder.sample_count = 0;
}
