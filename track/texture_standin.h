// STAND-IN: the texture and image caches' loaders, declared here until the
// texture cache lands in core/; then this file and its .cpp go away and the
// callers include the cache's own header.
#pragma once

// A data name or path in, a GL texture id out; 0 on failure.
unsigned int load_texture(const char* name);
// A data name or path in, its RGBA chain (owned by the cache) and size out;
// 1, or 0 on failure.
int load_image(const char* name, unsigned char*& pixels, int& width, int& height);
