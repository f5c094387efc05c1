// Model drawing. Stand-in until the lit and reflective passes arrive with
// lighting: only the vertex-array path that the loader compiles into display
// lists, without the arrays that only the shader programs read (tangents,
// weights, bone numbers), which nothing uses while shaders_active stays 0.
#include "core/model.h"

#include <GL/gl.h>

void draw_mesh_arrays(const model& mesh) {
    glVertexPointer(3, GL_FLOAT, 0, mesh.positions);
    glTexCoordPointer(2, GL_FLOAT, 0, mesh.texture_coords);
    glNormalPointer(GL_FLOAT, 0, mesh.normals);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glDrawElements(GL_TRIANGLES, 3 * mesh.triangle_count, GL_UNSIGNED_INT, mesh.triangles);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}
