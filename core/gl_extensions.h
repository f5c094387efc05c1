// OpenGL capabilities: what the driver is, which of the extensions the game
// relies on it offers, how many fixed-function texture units there are, and
// the extension entry points. Filled once by init_gl_extensions with the
// context current, read everywhere afterwards.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

// The driver's own texts ("NULL" when it gives none), valid while the
// context lives.
extern const char* gl_vendor;
extern const char* gl_renderer;
extern const char* gl_version;
extern const char* gl_extensions;
extern int gl_major_version;  // 0 when the version text cannot be read
extern int gl_minor_version;

extern int has_generate_mipmap;     // GL_SGIS_generate_mipmap
extern int has_framebuffer_object;  // GL_EXT_framebuffer_object
extern int has_multitexture;        // GL_ARB_multitexture
extern int has_fragment_shader;     // GL_ARB_fragment_shader
extern int has_vertex_shader;       // GL_ARB_vertex_shader
extern int texture_units;           // 1 until detected

// The extension entry points the game calls, under their GL names; null
// when the driver lacks one. Call one only where its extension's flag says
// the extension is there.
struct gl_ext_function_table {
    PFNGLACTIVETEXTUREARBPROC glActiveTextureARB = nullptr;
    PFNGLCLIENTACTIVETEXTUREARBPROC glClientActiveTextureARB = nullptr;
    PFNGLMULTITEXCOORD3FVARBPROC glMultiTexCoord3fvARB = nullptr;
    PFNGLMULTITEXCOORD4FVARBPROC glMultiTexCoord4fvARB = nullptr;
    PFNGLMULTITEXCOORD4IVARBPROC glMultiTexCoord4ivARB = nullptr;

    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
    PFNGLGENERATEMIPMAPEXTPROC glGenerateMipmapEXT = nullptr;

    PFNGLCREATESHADEROBJECTARBPROC glCreateShaderObjectARB = nullptr;
    PFNGLSHADERSOURCEARBPROC glShaderSourceARB = nullptr;
    PFNGLCOMPILESHADERARBPROC glCompileShaderARB = nullptr;
    PFNGLCREATEPROGRAMOBJECTARBPROC glCreateProgramObjectARB = nullptr;
    PFNGLATTACHOBJECTARBPROC glAttachObjectARB = nullptr;
    PFNGLDETACHOBJECTARBPROC glDetachObjectARB = nullptr;
    PFNGLLINKPROGRAMARBPROC glLinkProgramARB = nullptr;
    PFNGLDELETEOBJECTARBPROC glDeleteObjectARB = nullptr;
    PFNGLGETOBJECTPARAMETERIVARBPROC glGetObjectParameterivARB = nullptr;
    PFNGLGETINFOLOGARBPROC glGetInfoLogARB = nullptr;
    PFNGLUSEPROGRAMOBJECTARBPROC glUseProgramObjectARB = nullptr;
    PFNGLGETUNIFORMLOCATIONARBPROC glGetUniformLocationARB = nullptr;
    PFNGLUNIFORM1IARBPROC glUniform1iARB = nullptr;
    PFNGLUNIFORM3FVARBPROC glUniform3fvARB = nullptr;
    PFNGLUNIFORMMATRIX3FVARBPROC glUniformMatrix3fvARB = nullptr;
};
extern gl_ext_function_table gl_ext_functions;

// Once, with the game window's context current.
void init_gl_extensions();

// The part of init_gl_extensions that reads the driver's texts (any of them
// may be null): stores them, the version numbers and the five flags.
void record_gl_driver_texts(const char* vendor, const char* renderer, const char* version, const char* extensions);
// 1 when name is a whole blank-separated word of the extension text.
int has_gl_extension(const char* extensions, const char* name);
