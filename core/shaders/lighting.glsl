// Vertex side of the lit programs: the texture coordinate. The light and
// material terms are the same over a whole draw, so the fragment side reads
// them from the built-in state rather than the renderer carrying them per
// vertex and interpolating them.
void pass_texture_coords() {
    gl_TexCoord[0] = gl_MultiTexCoord0;
}
