// OpenGL capability detection over the driver's texts and the platform
// library's entry-point lookup.
#include "core/gl_extensions.h"

#include "kevo/kevo.h"

#include <cstdio>
#include <cstring>

// Turns the driver's four texts into version numbers and five extension flags, then fills the
// table of entry points. init_gl_extensions queries the texts and hands them to
// record_gl_driver_texts, which makes no GL call itself and tests each extension with
// has_gl_extension. The multitexture flag set there decides whether the texture units are counted,
// so the texts must be recorded first.
const char* gl_vendor = "NULL";
const char* gl_renderer = "NULL";
const char* gl_version = "NULL";
const char* gl_extensions = "NULL";
int gl_major_version = 0;
int gl_minor_version = 0;
int has_generate_mipmap = 0;
int has_framebuffer_object = 0;
int has_multitexture = 0;
int has_fragment_shader = 0;
int has_vertex_shader = 0;
int texture_units = 1;
gl_ext_function_table gl_ext_functions;

namespace {

const char* text_or_null(const char* text) {
    return text ? text : "NULL";
}

const char* driver_text(GLenum name) {
    return reinterpret_cast<const char*>(glGetString(name));
}

// The slot's own type is deduced and used for the cast, so each pointer gets the signature its
// table field declares.
template <typename Function>
void fetch(Function& slot, const char* name) {
    slot = reinterpret_cast<Function>(kevo_gl_get_proc_address(name));
}

}  // namespace

int has_gl_extension(const char* extensions, const char* name) {
    // An empty name would match at once with length 0, so the search could stay on one spot
    // forever; a name with a blank could match across two words.
    if (!extensions || !name || !*name || std::strchr(name, ' ')) return 0;
    size_t length = std::strlen(name);
    // Looking for "GL_EXT_texture" in "GL_EXT_texture3D GL_EXT_texture" first hits the longer
    // word, where '3' follows, and goes on to the second. Jumping a full length misses no word, as
    // the matched text holds no blank.
    for (const char* at = std::strstr(extensions, name); at; at = std::strstr(at + length, name)) {
        bool starts_word = at == extensions || at[-1] == ' ';
        bool ends_word = at[length] == ' ' || at[length] == '\0';
        if (starts_word && ends_word) return 1;
    }
    return 0;
}

void record_gl_driver_texts(const char* vendor, const char* renderer, const char* version, const char* extensions) {
    gl_vendor = text_or_null(vendor);
    gl_renderer = text_or_null(renderer);
    // Replaced before parsing so that sscanf never gets null: "NULL" yields no number, while
    // "2.1.0" yields 2 and 1.
    gl_version = text_or_null(version);
    // A number that cannot be read keeps its old value.
    std::sscanf(gl_version, "%d.%d", &gl_major_version, &gl_minor_version);
    gl_extensions = text_or_null(extensions);
    // The raw pointer goes in here, and a null one gives 0 for each flag.
    has_generate_mipmap = has_gl_extension(extensions, "GL_SGIS_generate_mipmap");
    has_framebuffer_object = has_gl_extension(extensions, "GL_EXT_framebuffer_object");
    has_multitexture = has_gl_extension(extensions, "GL_ARB_multitexture");
    has_fragment_shader = has_gl_extension(extensions, "GL_ARB_fragment_shader");
    has_vertex_shader = has_gl_extension(extensions, "GL_ARB_vertex_shader");
}

void init_gl_extensions() {
    const char* vendor = driver_text(GL_VENDOR);
    const char* renderer = driver_text(GL_RENDERER);
    const char* version = driver_text(GL_VERSION);
    record_gl_driver_texts(vendor, renderer, version, driver_text(GL_EXTENSIONS));

    if (has_multitexture) {
        // Stays 1 if the query fails and writes nothing.
        GLint units = 1;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
        kevo_log("%d texture units\n", units);
        texture_units = units;
    }

    // Fetched whatever the flags say; callers ask the flags first.
    gl_ext_function_table& f = gl_ext_functions;
// One argument names both the field and the text looked up, so the two cannot differ.
#define FETCH(name) fetch(f.name, #name)
    FETCH(glActiveTextureARB);
    FETCH(glClientActiveTextureARB);
    FETCH(glMultiTexCoord3fvARB);
    FETCH(glMultiTexCoord4fvARB);
    FETCH(glMultiTexCoord4ivARB);
    FETCH(glGenFramebuffersEXT);
    FETCH(glDeleteFramebuffersEXT);
    FETCH(glBindFramebufferEXT);
    FETCH(glCheckFramebufferStatusEXT);
    FETCH(glFramebufferTexture2DEXT);
    FETCH(glGenerateMipmapEXT);
    FETCH(glCreateShaderObjectARB);
    FETCH(glShaderSourceARB);
    FETCH(glCompileShaderARB);
    FETCH(glCreateProgramObjectARB);
    FETCH(glAttachObjectARB);
    FETCH(glDetachObjectARB);
    FETCH(glLinkProgramARB);
    FETCH(glDeleteObjectARB);
    FETCH(glGetObjectParameterivARB);
    FETCH(glGetInfoLogARB);
    FETCH(glUseProgramObjectARB);
    FETCH(glGetUniformLocationARB);
    FETCH(glUniform1iARB);
    FETCH(glUniform3fvARB);
    FETCH(glUniformMatrix3fvARB);
#undef FETCH
}
