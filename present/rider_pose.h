// The rider's limbs and head, posed for drawing only: the rider is one rigid
// body to the physics, so each frame the nine bones of the skinned rider
// (two per limb and the pelvis) come from a two-bone inverse kinematics
// solver that keeps the hands on the grips and the feet where the foot
// placement puts them, the helmet turns toward where the rider is going,
// and a rider whose shoulders come too close to the handlebar leans back.
#pragma once

#include <ode/ode.h>

struct bike;

inline constexpr int rider_bone_count = 9;

// Bones in order: left and right forearm, left and right upper arm, left and
// right shin, left and right thigh, pelvis. Joints are world positions
// (elbow, shoulder, knee, hip, mid-hip); each matrix holds the world images
// of the model's x, y and z axes, column by column.
struct rider_bone_set {
    float joints[rider_bone_count][3];
    float matrices[rider_bone_count][9];
};

// Where a body is drawn: its position and rotation (row by row). The rider
// body's is its physics placement, or the leaned-back one; the physics
// bodies themselves are never moved for drawing.
struct body_placement {
    float position[3];
    float rotation[9];
};

body_placement get_body_placement(dBodyID body);

// The middle joint of a two-segment limb from root toward target, bent
// toward the pole. The reach is held to 95 % of the full length and to at
// least the difference of the lengths, so a target out of reach (or at the
// root, or a pole on the root-target line) still gives a finite joint.
void solve_two_bone_ik(float joint[3], const float root[3], float l1, const float target[3], float l2,
                       const float pole[3]);

// Bones 0 to 3: the hands on the grips, the right elbow dropping as the
// throttle opens.
void compute_arm_pose(const bike& b, const body_placement& rider, rider_bone_set& bones);
// Bones 4 to 7: the feet on the foot targets of the simulation, the shins
// turning into the leg's plane as a foot is planted.
void compute_leg_pose(const bike& b, const body_placement& rider, rider_bone_set& bones);
// Bone 8.
void compute_pelvis_bone(const bike& b, const body_placement& rider, rider_bone_set& bones);
// All nine.
void compute_rider_bones(const bike& b, const body_placement& rider, rider_bone_set& bones);

// The neck's world position and the helmet's orientation (row by row): the
// head turns toward the direction of travel within the neck's limits.
void compute_head_pose(const bike& b, const body_placement& rider, float neck[3], float orientation[9]);

// The rider body's placement for drawing: tilted back about the left hip by
// up to atan(0.375) as the shoulder line closes in on the handlebar.
body_placement reach_lean_back(const bike& b);
// The lean-back factor 0..1 from the shoulders' distance to the grips.
float lean_back_factor(const bike& b);
